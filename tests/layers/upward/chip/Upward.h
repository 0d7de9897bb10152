#pragma once
// A chip header that reaches up into the session: the layer check must refuse it.
#include "session/Session.h"
