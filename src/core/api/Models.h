#pragma once

// Every record and enumeration of the service, with the shared parsing rules.
#include "api/ApiEnums.h"
#include "api/ApiJson.h"
#include "api/ModelsAccount.h"
#include "api/ModelsContacts.h"
#include "api/ModelsOverview.h"
#include "api/ModelsSecurity.h"
#include "api/ModelsSignin.h"
