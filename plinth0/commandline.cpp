// The process-wide command line.
#include <plinth0/commandline.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace
{
// Only a digit right after the sign makes a value, so "-.5" counts as a switch. An empty text is
// not one.
bool LooksLikeSwitch(const char* text)
{
	// "-5" and "+2" are values; "-x", "+map" and a lone "-" are switches.
	return (text[0] == '-' || text[0] == '+') && !(text[1] >= '0' && text[1] <= '9');
}

// Public methods take the mutex and call the Locked helpers, which expect it to be held:
// std::mutex is not recursive, so a helper must not lock again.
class CCommandLine final : public ICommandLine
{
public:
	// Replaces all arguments, which ends the life of texts handed out earlier. Null entries become
	// empty strings so that the others keep their positions.
	void CreateCmdLine(int argc, const char* const* argv) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Parms.clear();
		for (int i = 0; i < argc && argv; i++)
			m_Parms.emplace_back(argv[i] ? argv[i] : "");
		m_bJoinedValid = false;
	}

	int ParmCount() const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return static_cast<int>(m_Parms.size());
	}

	const char* GetParm(int index) const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return GetParmLocked(index);
	}

	// Joins the arguments on first use and keeps the result until they change. Arguments with a
	// space or tab are quoted: app, -name and a b give app -name "a b". The pointer is good until
	// the text is next rebuilt.
	const char* GetCmdLine() const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!m_bJoinedValid)
		{
			m_Joined.clear();
			for (size_t i = 0; i < m_Parms.size(); i++)
			{
				const std::string& parm = m_Parms[i];
				if (i)
					m_Joined += ' ';
				bool quote = parm.find_first_of(" \t") != std::string::npos;
				if (quote)
					m_Joined += '"';
				m_Joined += parm;
				if (quote)
					m_Joined += '"';
			}
			m_bJoinedValid = true;
		}
		return m_Joined.c_str();
	}

	int FindParm(CUtlStringToken token) const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return FindParmLocked(token);
	}

	// Takes no lock itself, because FindParm does.
	bool HasParm(CUtlStringToken token) const override { return FindParm(token) != 0; }

	const char* ParmValue(CUtlStringToken token, const char* defaultValue) const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const char* value = ValueLocked(token);
		return value ? value : defaultValue;
	}

	int ParmValueInt(CUtlStringToken token, int defaultValue) const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const char* value = ValueLocked(token);
		if (!value)
			return defaultValue;
		char* end = nullptr;
		long parsed = std::strtol(value, &end, 10);
		// No digits at all gives the default, while trailing text is ignored: "12abc" reads as 12.
		if (end == value)
			return defaultValue;
		// long can be wider than int, so large values are held at the limit: 5000000000 becomes
		// INT32_MAX.
		if (parsed > INT32_MAX)
			return INT32_MAX;
		if (parsed < INT32_MIN)
			return INT32_MIN;
		return static_cast<int>(parsed);
	}

	float ParmValueFloat(CUtlStringToken token, float defaultValue) const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const char* value = ValueLocked(token);
		if (!value)
			return defaultValue;
		// Locale-independent; from_chars takes no leading "+".
		const char* begin = value[0] == '+' ? value + 1 : value;
		float parsed = 0.0f;
		std::from_chars_result result = std::from_chars(begin, begin + std::strlen(begin), parsed);
		// Both unreadable text and a number out of float range end up with the default.
		if (result.ec != std::errc())
			return defaultValue;
		return parsed;
	}

	// Adds to the end and replaces nothing. Since lookups take the first match, appending "-w" "5"
	// after an existing "-w" "3" still reads as 3.
	void AppendParm(const char* name, const char* value) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (name && name[0])
			m_Parms.emplace_back(name);
		if (value && value[0])
			m_Parms.emplace_back(value);
		m_bJoinedValid = false;
	}

private:
	const char* GetParmLocked(int index) const
	{
		if (index < 0 || index >= static_cast<int>(m_Parms.size()))
			return "";
		return m_Parms[index].c_str();
	}

	// Compares tokens, not texts, and returns the first match. Zero can stand for "not found"
	// because the search starts at 1.
	int FindParmLocked(CUtlStringToken token) const
	{
		if (!token.IsValid())
			return 0;
		// Argument 0 is the program, never a switch.
		for (size_t i = 1; i < m_Parms.size(); i++)
		{
			if (CUtlStringToken(m_Parms[i].c_str()) == token)
				return static_cast<int>(i);
		}
		return 0;
	}

	// The value is the argument after the switch, or null if there is none or it is a switch
	// itself: "-w" "-5" yields "-5", "-w" "-x" yields null.
	const char* ValueLocked(CUtlStringToken token) const
	{
		int index = FindParmLocked(token);
		if (index == 0 || index + 1 >= static_cast<int>(m_Parms.size()))
			return nullptr;
		const char* value = m_Parms[index + 1].c_str();
		return LooksLikeSwitch(value) ? nullptr : value;
	}

	mutable std::mutex m_Mutex;
	// A deque never moves its elements, so texts handed out stay valid while arguments are appended.
	std::deque<std::string> m_Parms;
	// Mutable because the const GetCmdLine fills this cache, under the mutex.
	mutable std::string m_Joined;
	mutable bool m_bJoinedValid = false;
};
} // namespace

ICommandLine* CommandLine()
{
	// Never destroyed: modules may read the command line while the process unwinds its statics.
	static CCommandLine* s_pCommandLine = new CCommandLine;
	return s_pCommandLine;
}
