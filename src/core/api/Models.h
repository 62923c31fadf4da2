#pragma once

// Every record and enumeration of the service. The records name JSON by its forward declaration
// only; what parses them includes api/ApiJson.h (the shared parsing rules and nlohmann/json.hpp).
#include "api/ApiEnums.h"
#include "api/ModelsAccount.h"
#include "api/ModelsContacts.h"
#include "api/ModelsOverview.h"
#include "api/ModelsSecurity.h"
#include "api/ModelsSignin.h"
