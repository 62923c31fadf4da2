/*
 * Defines the Qt logging category under which onboarding messages are written.
 */
#include "OnboardingLog.h"

Q_LOGGING_CATEGORY(lcOnboarding, "norvi.onboarding")
