#pragma once

// Every action the engine offers.
#include "actions/Action.h"
#include "actions/ActionComposite.h"
#include "actions/ActionFade.h"
#include "actions/ActionInstant.h"
#include "actions/ActionManager.h"
#include "actions/ActionTransform.h"
