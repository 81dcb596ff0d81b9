// The serializer tests' includes: the shared DMX fixture (a fresh model per test with the encodings and format
// updaters registered), the byte builder of binary bodies and the headers the tests use.
#pragma once

#include <dmxtestsupport/dmxtest.h>
#include <logtestsupport/logcapture.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using testsupport::CLogCapture;
