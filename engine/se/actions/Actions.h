#pragma once

// Every action the engine offers.
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionFade.h"
#include "se/actions/ActionInstant.h"
#include "se/actions/ActionTransform.h"
#include "se/scene/Action.h"
#include "se/scene/ActionManager.h"
