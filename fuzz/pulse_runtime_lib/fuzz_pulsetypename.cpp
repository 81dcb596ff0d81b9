// Arbitrary text parsed as a Pulse full type. A type that parses writes a text that parses to an equal type with
// the same hash; its copy is equal too. Nothing may recurse without bound, whatever the nesting.
//
// The sub-type name of a type (the text after "PVAL_EHANDLE:", say) is interned in the process-wide symbol table,
// which never forgets a name and ends the program once full: fed millions of distinct names, a long run would end
// there by that table's design, not by a fault. So the input's sub-type text is folded into a bounded family of
// names before the parse: its first four bytes each become one of eight characters (letters of both cases, a
// digit, '_', ':', '.', ' ' and a byte above 127), and a longer text keeps those four followed by 'x' up to its
// length rounded up to a power of two (at most 4096). About 46,000 names of at most 33 MB in all, however long
// the run; the type-name part before it is left as it came. The parse must then give exactly the folded name.
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Where the parse will read a sub-type name: after the colon that follows the last type name of the chain, when
// that type takes one. npos when the text names no sub-typed type (nothing is interned then).
size_t SubTypeStart(const std::string& text)
{
	size_t at = 0;
	for (int32 depth = 0;; ++depth)
	{
		const size_t colon = text.find(':', at);
		const size_t length = (colon == std::string::npos ? text.size() : colon) - at;
		int32 type = PVAL_INVALID;
		if (!PulseValueTypeFromName(text.c_str() + at, int32(length), &type))
			return std::string::npos;
		if (type == PVAL_ARRAY)
		{
			if (depth >= PULSE_MAX_TYPE_NESTING || colon == std::string::npos)
				return std::string::npos;
			at = colon + 1;
			continue;
		}
		return IsPulseSubTypedKind(type) && colon != std::string::npos ? colon + 1 : std::string::npos;
	}
}

std::string FoldedName(const std::string& tail)
{
	static const char kClasses[8] = {'a', 'Z', '7', '_', ':', '.', ' ', '\xE9'};
	std::string name;
	for (size_t i = 0; i < tail.size() && i < 4; ++i)
		name += kClasses[static_cast<unsigned char>(tail[i]) % 8];
	if (tail.size() > 4)
	{
		size_t length = 8;
		while (length < tail.size() && length < 4096)
			length *= 2;
		name.resize(length, 'x');
	}
	return name;
}

const CPulseValueFullType& Innermost(const CPulseValueFullType& type)
{
	const CPulseValueFullType* at = &type;
	while (at->GetElementType())
		at = at->GetElementType();
	return *at;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	text.resize(std::strlen(text.c_str())); // the parse reads up to the first zero byte
	const size_t subTypeAt = SubTypeStart(text);
	std::string folded;
	if (subTypeAt != std::string::npos)
	{
		folded = FoldedName(text.substr(subTypeAt));
		text.replace(subTypeAt, std::string::npos, folded);
	}

	CPulseValueFullType type;
	if (!type.ParseTypeName(text.c_str()))
	{
		if (type.IsValid())
			std::abort(); // a failed parse leaves the invalid type
		return 0;
	}
	if (type.GetNestingDepth() > PULSE_MAX_TYPE_NESTING)
		std::abort();
	// The sub-type is the text after the type names, as the walk above found it (so only folded names are kept).
	const CGlobalSymbolCaseSensitive subType = Innermost(type).GetSubType();
	if (subTypeAt != std::string::npos ? folded != subType.Get() : subType.IsValid())
		std::abort();
	CBufferString written;
	type.GetTypeName(written);
	CPulseValueFullType again;
	if (type.IsValid() && (!again.ParseTypeName(written.Get()) || !(again == type) || again.Hash() != type.Hash()))
		std::abort();
	const CPulseValueFullType copy(type);
	if (!(copy == type))
		std::abort();
	CBufferString friendly;
	type.GetFriendlyName(friendly);
	return 0;
}
