#pragma once

// Every action the engine offers.
#include "actions/ActionComposite.h"
#include "actions/ActionFade.h"
#include "actions/ActionInstant.h"
#include "actions/ActionTransform.h"
#include "scene/Action.h"
#include "scene/ActionManager.h"
