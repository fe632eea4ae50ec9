#include "app/blankApplication.h"

#include <gtest/gtest.h>

// The version the program reports is the one the build gives the project.
TEST (Application, ReportsTheProjectsVersion)
{
    blankApplication application;
    EXPECT_EQ (application.getApplicationVersion(), juce::String (QUORLO_PROJECT_VERSION));
}
