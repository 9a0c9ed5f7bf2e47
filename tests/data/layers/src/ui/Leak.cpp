#include "Leak.h"

#include "AppOnly.h"
#include "draws/DrawDisplay.h"
#include "session/Session.h"
