// Collects what is logged while it lives (the listeners in place before are silenced meanwhile).
#pragma once

#include <logtestsupport/logcapture.h>

using CKV3LogCapture = testsupport::CLogCapture;
