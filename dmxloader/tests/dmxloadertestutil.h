// The light loader tests' helpers: the shared log capture and byte builder of binary bodies, and attribute look-ups.
#pragma once

#include <dmxloader/dmxloadresult.h>

#include <dmxtestsupport/bytebuilder.h>
#include <logtestsupport/logcapture.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The string value of an attribute, or null when it is missing or of another type.
inline const char* StringOf(const CDmxElement* pElement, const char* name)
{
	const CDmxAttribute* pAttr = pElement ? pElement->GetAttribute(name) : nullptr;
	const CUtlString* pValue = pAttr ? pAttr->GetValuePtr<CUtlString>() : nullptr;
	return pValue ? pValue->Get() : nullptr;
}

inline const CDmxElement* ElementOf(const CDmxElement* pElement, const char* name)
{
	const CDmxAttribute* pAttr = pElement ? pElement->GetAttribute(name) : nullptr;
	CDmxElement* const* pValue = pAttr ? pAttr->GetValuePtr<CDmxElement*>() : nullptr;
	return pValue ? *pValue : nullptr;
}

using testsupport::CLogCapture;
