#include "Leak.h"

#include "../ui/Leak.h"
#include "../../src/plan/PlanBoard.h"
#include "AppOnly.h"
#include "draws/DrawDisplay.h"
#include "session/Session.h"
#include "../session/Session.h"
#include <session/Session.h>
#include <app/Missing.h>
#include <QWidget>
