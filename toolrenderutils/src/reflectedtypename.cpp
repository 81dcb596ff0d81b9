/*
 * Cuts a type's name out of a function signature by comparing it with the signature of the same
 * function for float. The text before and after "float" gives the lengths to trim from both ends,
 * so both signatures must differ only in the type.
 */
#include <toolrenderutils/reflectedtypename.h>

#include <algorithm>
#include <cstring>

namespace reflectedtypename
{
void ExtractTypeName(const char* signature, const char* floatSignature, char* out, size_t outSize)
{
	if (!signature || !floatSignature || !out || outSize == 0)
		return;
	const char* floatName = std::strstr(floatSignature, "float");
	if (!floatName)
		return;
	// For "void F<float>(void)" prefix and suffix are both 7, so "void F<struct Foo>(void)" leaves
	// "struct Foo", and then "Foo" once the keyword is dropped.
	const size_t prefix = size_t(floatName - floatSignature);
	const size_t suffix = std::strlen(floatSignature) - prefix - std::strlen("float");
	const size_t length = std::strlen(signature);
	if (length < prefix + suffix)
		return;
	const char* name = signature + prefix;
	size_t nameLength = length - prefix - suffix;
	for (const char* keyword : {"struct ", "class ", "union "})
	{
		const size_t keywordLength = std::strlen(keyword);
		if (nameLength >= keywordLength && !std::strncmp(name, keyword, keywordLength))
		{
			name += keywordLength;
			nameLength -= keywordLength;
			break;
		}
	}
	// Longer names are cut to 512 characters or to the buffer, less one for the terminator.
	nameLength = std::min({nameLength, size_t(512), outSize - 1});
	std::memcpy(out, name, nameLength);
	out[nameLength] = '\0';
}
} // namespace reflectedtypename
