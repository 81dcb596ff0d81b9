// Name and value text helpers on arbitrary bytes: number lists stay inside their slots and integer lists written as
// text read back the same; splitting keeps both halves; a unique name is free among the names it was made for.
#include <toolrenderutils/namevaluetext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool EqualCaseBlind(const char* a, const char* b)
{
	for (; *a && *b; ++a, ++b)
	{
		const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
		const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
		if (x != y)
			return false;
	}
	return *a == *b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2 || size > (1 << 16))
		return 0;
	const int maxLength = int(data[0] % 40) - 4;
	const int floatSlots = data[1] % 9;
	const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
	const char* s = text.c_str();

	// Slots past the count keep their guard values.
	float floats[12];
	for (float& f : floats)
		f = -12345.0f;
	ParseFloatList(s, floats + 2, floatSlots);
	for (int i = 0; i < 2; ++i)
		if (floats[i] != -12345.0f || floats[2 + floatSlots + i] != -12345.0f)
			std::abort();

	CUtlVector<int> ints;
	ParseIntList(s, ints);
	CUtlString written;
	AppendIntListText(ints, written);
	CUtlVector<int> again;
	ParseIntList(written.Get(), again);
	if (again.Count() != ints.Count())
		std::abort();
	for (int i = 0; i < ints.Count(); ++i)
		if (again[i] != ints[i])
			std::abort();

	CUtlString left, right;
	if (SplitAtFirst(s, "#", left, right))
	{
		if (std::strlen(left.Get()) + 1 + std::strlen(right.Get()) != std::strlen(s) || std::strchr(left.Get(), '#'))
			std::abort();
	}

	// The first line is the base, the others the existing names.
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t i = 0; i <= text.size(); ++i)
	{
		if (i == text.size() || text[i] == '\n')
		{
			lines.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	}
	CUtlVector<const char*> existing;
	for (size_t i = 1; i < lines.size(); ++i)
		existing.AddToTail(lines[i].c_str());
	CUtlString unique;
	MakeUniqueName(lines[0].c_str(), existing, unique, maxLength);
	const char* made = unique.Get();
	bool baseTaken = false;
	bool madeTaken = false;
	for (const char* name : existing)
	{
		baseTaken = baseTaken || EqualCaseBlind(name, lines[0].c_str());
		madeTaken = madeTaken || EqualCaseBlind(name, made);
	}
	if (!baseTaken && std::strcmp(made, lines[0].c_str()) != 0)
		std::abort();
	if (baseTaken && *made && madeTaken)
		std::abort();
	return 0;
}
