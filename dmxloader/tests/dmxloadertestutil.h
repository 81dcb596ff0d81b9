// Hand-made DMX bodies for the light loader tests, and a log capture.
#pragma once

#include <dmxloader/dmxloadresult.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class CLogCapture : public ILoggingListener
{
public:
	CLogCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CLogCapture() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	bool Has(const char* text) const { return m_Text.find(text) != std::string::npos; }
	std::string m_Text;
};

// Little-endian pieces of a binary body.
struct Bytes
{
	std::string m_s;
	Bytes& I32(int32 v)
	{
		for (int i = 0; i < 4; ++i)
			m_s += static_cast<char>((static_cast<uint32>(v) >> (8 * i)) & 0xFF);
		return *this;
	}
	Bytes& I16(int16 v)
	{
		m_s += static_cast<char>(v & 0xFF);
		m_s += static_cast<char>((static_cast<uint16>(v) >> 8) & 0xFF);
		return *this;
	}
	Bytes& U8(uint8 v)
	{
		m_s += static_cast<char>(v);
		return *this;
	}
	Bytes& Str(const char* s)
	{
		m_s.append(s, std::strlen(s) + 1);
		return *this;
	}
	Bytes& Id(uint8 fill)
	{
		m_s.append(16, static_cast<char>(fill));
		return *this;
	}
	Bytes& F32(float f)
	{
		uint32 u;
		std::memcpy(&u, &f, 4);
		return I32(static_cast<int32>(u));
	}
	Bytes& Raw(const std::string& s)
	{
		m_s += s;
		return *this;
	}
};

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
