#include "Leak.h"

#include "../../src/plan/PlanBoard.h"
#include "../session/Session.h"
#include "../ui/Leak.h"
#include "AppOnly.h"
#include "draws/DrawDisplay.h"
#include "session/Session.h"
#include <QWidget>
#include <app/Missing.h>
#include <session/Session.h>
