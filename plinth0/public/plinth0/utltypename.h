// Readable type names for fatal messages that name the container instance.
#pragma once

#include <string>
#include <string_view>

template <class T>
constexpr std::string_view UtlTypeName()
{
	// "... [with T = Name; ...]" (gcc) or "... [T = Name]" (clang)
	std::string_view s = __PRETTY_FUNCTION__;
	const std::size_t start = s.find("T = ");
	if (start == std::string_view::npos)
		return "?";
	s.remove_prefix(start + 4);
	std::size_t end = 0;
	int depth = 0;
	for (; end < s.size(); ++end)
	{
		const char c = s[end];
		if (c == '<' || c == '(' || c == '[')
			++depth;
		else if (c == '>' || c == ')')
			--depth;
		else if (c == ']' || c == ';')
		{
			if (depth <= 0)
				break;
			--depth;
		}
	}
	return s.substr(0, end);
}

// "Owner::Member" for fatal messages, with the owner's full type name.
template <class Owner>
std::string UtlInstanceName(const char* pszMember)
{
	return std::string(UtlTypeName<Owner>()) + "::" + pszMember;
}
