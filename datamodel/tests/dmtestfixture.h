// The data-model tests' includes: the shared fixture (a fresh model per test) and the model's headers.
#pragma once

#include <dmxtestsupport/datamodeltest.h>
#include <logtestsupport/logcapture.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::CLogCapture;
