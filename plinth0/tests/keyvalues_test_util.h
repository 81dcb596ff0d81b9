// Helpers shared by the KeyValues tests: warning capture and writing a tree to a std::string.
#pragma once

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kvtest
{
// Collects every message logged while it lives (in a pushed logging state of its own).
class CCapturedLog final : public ILoggingListener
{
public:
	CCapturedLog()
	{
		LoggingSystem_PushLoggingState();
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CCapturedLog() { LoggingSystem_PopLoggingState(); }
	void Log(const LoggingContext_t* context, const char* message) override
	{
		m_Lines.push_back(message);
		m_Severities.push_back(context->m_Severity);
	}
	std::string All() const
	{
		std::string all;
		for (const std::string& line : m_Lines)
			all += line;
		return all;
	}

	std::vector<std::string> m_Lines;
	std::vector<LoggingSeverity_t> m_Severities;
};

inline void AppendToString(void* context, const char* data, int length)
{
	static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}

inline std::string WriteText(const KeyValues* kv, bool withSiblings = false, int indent = 0)
{
	std::string text;
	kv->WriteAsText(&AppendToString, &text, indent, withSiblings);
	return text;
}

// Lists "name=value" or "name{" ... "}" for a tree and its siblings, so structure can be compared in one string.
inline void Describe(const KeyValues* kv, std::string& out)
{
	for (const KeyValues* key = kv; key; key = key->GetNextKey())
	{
		out += key->GetName();
		if (key->GetDataType() == KeyValues::TYPE_NONE)
		{
			out += "{";
			if (key->GetFirstSubKey())
				Describe(key->GetFirstSubKey(), out);
			out += "}";
		}
		else
		{
			out += "=";
			out += const_cast<KeyValues*>(key)->GetString();
		}
		out += ";";
	}
}

// Test names for tables of cases from their m_pszLabel text.
template <typename Case> std::string LabelName(const ::testing::TestParamInfo<Case>& info)
{
	std::string name;
	for (const char* p = info.param.m_pszLabel; *p; ++p)
		name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	return name;
}

inline std::string Describe(const KeyValues* kv)
{
	std::string out;
	Describe(kv, out);
	return out;
}
} // namespace kvtest
