/*
 * Brings resource names to one form, lower case with forward slashes, and derives a type code and
 * a hash from it. Full paths and missing or wrong extensions are refused with a warning and an
 * emptied name. The setters of CResourceNameTyped run one of the two fix-ups on the path and hand
 * the outcome to Finish, which keeps path, hash and type in step.
 */
#include <keyvalues3/resourcename.h>

#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_path.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <string>

namespace
{
constexpr uint64 kResourceNameHashSeed = 0xEDABCDEFull;

bool IsFullPath(const char* name)
{
	return Z_IsAbsolutePath(name) || name[0] == '/';
}

void RefuseFullPath(CBufferString& name)
{
	Warning("FixupResourceName: Illegal full path passed in (\"%s\")!\n", name.Get());
	name.Clear();
}

// Dot segments removed from the front can leave a full path ("./c:/x" becomes "c:/x"), which a second fix-up of the
// result would refuse, so a saved name would not load back as itself: refused as the full path it became.
bool RefuseIfBecameFullPath(const char* fixed, const char* original, CBufferString& name)
{
	if (!IsFullPath(fixed))
		return false;
	Warning("FixupResourceName: Illegal full path passed in (\"%s\")!\n", original);
	name.Clear();
	return true;
}

char ToLowerAscii(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
	for (; *a && *b; ++a, ++b)
		if (ToLowerAscii(*a) != ToLowerAscii(*b))
			return false;
	// Equal only if both strings ended together, so a mere prefix does not match.
	return *a == *b;
}
} // namespace

bool FixupResourceName(CBufferString& name)
{
	if (name.IsEmpty())
		return true;
	const char* text = name.Get();
	if (IsFullPath(text))
	{
		RefuseFullPath(name);
		return false;
	}
	const char* extension = Z_GetFileExtension(text);
	if (!extension)
	{
		Warning("FixupResourceName: Illegal path, missing extension passed in (\"%s\")!\n", text);
		name.Clear();
		return false;
	}
	const char* extensionDot = extension - 1;

	// Built apart from name because text points into name's buffer, which must stay intact until
	// the last warning that prints it.
	std::string copy;
	copy.reserve(std::size_t(name.Length()));
	bool hasDotSegmentCandidates = false;
	for (const char* p = text; *p; ++p)
	{
		const char c = *p;
		if (c == '/' || c == '\\')
		{
			// Runs of slashes of either kind collapse to one: "A\\/B.TXT" becomes "a/b.txt".
			if (!copy.empty() && copy.back() == '/')
				continue;
			copy.push_back('/');
			continue;
		}
		// The dot of the extension itself does not count, so a plain "a/b.txt" skips the
		// dot-segment pass and its extra checks.
		if ((c == '.' || c == ':') && p < extensionDot)
			hasDotSegmentCandidates = true;
		copy.push_back(ToLowerAscii(c));
	}
	if (hasDotSegmentCandidates)
	{
		Z_RemoveDotSlashes(copy.data(), '/');
		copy.resize(std::strlen(copy.c_str()));
		// Removing "x/.." can take the file part with it ("m/p/.." leaves "m/"): what is left must still name a
		// file with an extension, or a second fix-up of the result would refuse it and a saved name would not load
		// back as itself.
		if (!Z_GetFileExtension(copy.c_str()))
		{
			Warning("FixupResourceName: Illegal path, missing extension passed in (\"%s\")!\n", text);
			name.Clear();
			return false;
		}
		if (RefuseIfBecameFullPath(copy.c_str(), text, name))
			return false;
	}
	name.Set(copy.c_str());
	return true;
}

bool FixupResourceNameTo(const char* text, CBufferString& out)
{
	out.Set(text ? text : "");
	return FixupResourceName(out);
}

bool FixupResourceNameForType(uint64 typeCode, CBufferString& name)
{
	if (name.IsEmpty())
		return true;
	if (IsFullPath(name.Get()))
	{
		RefuseFullPath(name);
		return false;
	}
	char expected[9];
	ResourceTypeCodeToExtension(typeCode, expected);
	const char* extension = Z_GetFileExtension(name.Get());
	// Unlike FixupResourceName, a missing extension is filled in from the type rather than
	// refused.
	if (!extension)
		name.SetExtension(expected);
	else if (!EqualsIgnoringCase(extension, expected))
	{
		Warning("ERROR: Resource name \"%s\" has the incorrect extension \"%s\" for the specified resource type "
		        "(expected \"%s\")!\n",
		        name.Get(), extension, expected);
		name.Clear();
		return false;
	}
	// The next three calls edit name in place, so the warning needs its own copy of the earlier
	// text.
	const std::string original = name.Get();
	name.FixupPathName('\\');
	name.ToLowerFast();
	name.FixSlashes('/');
	return !RefuseIfBecameFullPath(name.Get(), original.c_str(), name);
}

bool FixupResourceNameForTypeTo(const char* text, uint64 typeCode, CUtlString& out)
{
	CBufferString name(text ? text : "");
	const bool ok = FixupResourceNameForType(typeCode, name);
	out.Set(name.Get());
	return ok;
}

uint64 ResourceTypeCodeFromExtension(const char* extension)
{
	if (!extension)
		return 0;
	int length = 0;
	// Reading stops at an underscore, so "vmdl_c" gives the same code as "vmdl".
	while (extension[length] && extension[length] != '_')
		++length;
	if (length > 8)
		return 0;
	uint64 code = 0;
	// The first character goes into the lowest byte: "vmdl" becomes 0x6C646D76. Eight characters
	// fill the 64 bits, which is why longer extensions give 0.
	for (int i = 0; i < length; ++i)
		code |= uint64(uint8(ToLowerAscii(extension[i]))) << (8 * i);
	return code;
}

uint64 ResourceTypeCodeFromName(const char* name)
{
	return name ? ResourceTypeCodeFromExtension(Z_GetFileExtension(name)) : 0;
}

void ResourceTypeCodeToExtension(uint64 typeCode, char out[9])
{
	// Codes of fewer than eight characters leave zero bytes that end the string early; out[8] ends
	// a full one.
	for (int i = 0; i < 8; ++i)
		out[i] = char(uint8(typeCode >> (8 * i)));
	out[8] = 0;
}

uint64 ResourceNameHash(const char* name, int length)
{
	if (!name || length <= 0)
		return 0;
	return MurmurHash64B(name, length, kResourceNameHashSeed);
}

CResourceNameTyped& CResourceNameTyped::operator=(const CResourceNameTyped& other)
{
	if (this != &other)
	{
		m_Path.Set(other.m_Path.Get());
		m_nNameHash = other.m_nNameHash;
		m_nType = other.m_nType;
	}
	return *this;
}

void CResourceNameTyped::Clear()
{
	m_Path.Clear();
	m_nNameHash = 0;
	m_nType = 0;
}

// Empty input passes the fix-up, so this can return true with an empty path, hash 0 and type 0.
// Callers that need a real name must test IsEmpty as well.
bool CResourceNameTyped::Finish(bool fixedUp)
{
	if (!fixedUp || m_Path.IsEmpty())
	{
		m_Path.Clear();
		m_nNameHash = 0;
		m_nType = 0;
		return fixedUp;
	}
	// Hashing the fixed-up path lets spellings that differ in case or slash direction share one
	// hash.
	m_nNameHash = ResourceNameHash(m_Path.Get(), m_Path.Length());
	m_nType = ResourceTypeCodeFromName(m_Path.Get());
	return true;
}

bool CResourceNameTyped::SetName(const char* text)
{
	m_Path.Set(text ? text : "");
	return Finish(FixupResourceName(m_Path));
}

bool CResourceNameTyped::SetNameChecked(const char* text, uint64 typeCode)
{
	m_Path.Set(text ? text : "");
	// Type code 0 accepts any extension, but then one must be present.
	return Finish(typeCode != 0 ? FixupResourceNameForType(typeCode, m_Path) : FixupResourceName(m_Path));
}

bool CResourceNameTyped::SetNameForcingExtension(const char* text, uint64 typeCode)
{
	m_Path.Set(text ? text : "");
	// Setting the extension ahead of the fix-up means a name with another type's extension is
	// changed instead of refused.
	if (!m_Path.IsEmpty() && typeCode != 0)
	{
		char extension[9];
		ResourceTypeCodeToExtension(typeCode, extension);
		m_Path.SetExtension(extension);
	}
	return Finish(typeCode != 0 ? FixupResourceNameForType(typeCode, m_Path) : FixupResourceName(m_Path));
}
