// The side filter of old solids and the brush exclusion list.
#include <zmftozmap/solidfilter.h>
#include <zmftozmap/solidsides.h>

#include <plinth0/filesystem.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>

namespace
{
// A kept entry is at most one byte shorter than this, 1023 bytes. The rest of a longer line is
// dropped, not carried into another entry.
constexpr int SOLID_IMPORT_LIST_LINE_LIMIT = 1024;

// An empty material yields 0 without being hashed, so it is compared as 0 against the tool tokens
// below.
uint32 SideMaterialToken(const SolidSide_t& side)
{
	return side.m_Material.IsEmpty() ? 0u : CUtlStringToken(side.m_Material.Get()).GetHashCode();
}

// Each line matches as a substring of the material, not as a whole name: the entry "nodraw"
// excludes "tools/toolsnodraw". The search ignores case.
bool IsOnExclusionList(const CUtlVector<CUtlString>& list, const char* material)
{
	for (const CUtlString& line : list)
	{
		if (Z_stristr_fast(material, line.Get()))
			return true;
	}
	return false;
}

constexpr uint32 s_HintToken = MakeStringToken("tools/toolshint").GetHashCode();
constexpr uint32 s_AreaPortalToken = MakeStringToken("tools/toolsareaportal").GetHashCode();
constexpr uint32 s_LadderToken = MakeStringToken("tools/toolsinvisibleladder").GetHashCode();
constexpr uint32 s_NoDrawToken = MakeStringToken("tools/toolsnodraw").GetHashCode();
constexpr uint32 s_SkyboxToken = MakeStringToken("tools/toolsskybox").GetHashCode();
// The tokens stored maps and other tools know these materials by.
static_assert(s_HintToken == 0x82b34542u);
static_assert(s_AreaPortalToken == 0x3f21ebc5u);
static_assert(s_LadderToken == 0xca948a1au);
static_assert(s_NoDrawToken == 0x096ba8aeu);
} // namespace

bool IsLadderSolid(const CUtlVector<SolidSide_t>& sides)
{
	for (const SolidSide_t& side : sides)
	{
		if (SideMaterialToken(side) == s_LadderToken)
			return true;
	}
	return false;
}

// Fills kept with ascending indices into sides. False means the whole solid is to be dropped and
// kept is empty; true with an empty kept is also possible, when each side was filtered out on its
// own.
bool SelectSolidSides(const CUtlVector<SolidSide_t>& sides, bool hasDisplacementSides, const SolidSideFilter_t& filter,
	CUtlVector<int>& kept)
{
	kept.RemoveAll();
	const bool ladder = IsLadderSolid(sides);
	for (int i = 0; i < sides.Count(); ++i)
	{
		const SolidSide_t& side = sides[i];
		const uint32 token = SideMaterialToken(side);
		// One hint side rejects the solid wherever it stands in the list, so sides accepted before
		// it have to be taken back.
		if (token == s_HintToken)
		{
			kept.RemoveAll();
			return false;
		}
		if (token == s_AreaPortalToken)
			continue;
		// A ladder solid keeps its listed sides: the list stops there and the tests below decide.
		if (filter.m_pExclusionList && !ladder && IsOnExclusionList(*filter.m_pExclusionList, side.m_Material.Get()))
			continue;
		// Any of the first three conditions keeps the side whatever its material. Otherwise nodraw
		// and skybox go, and the rest need a displacement in the solid or a tools material:
		// "brick/wall" is dropped from a plain solid but kept beside a displacement, while
		// "tools/toolsclip" stays in both.
		const bool keep = filter.m_nMapMode == SOLID_MAP_MODE_NONE || filter.m_bInEntity || filter.m_bWaterSolid ||
			(token != s_NoDrawToken && token != s_SkyboxToken &&
				(hasDisplacementSides || Z_stristr_fast(side.m_Material.Get(), "tools/tools")));
		if (keep)
			kept.AddToTail(i);
	}
	return true;
}

// A file that cannot be read leaves the list empty, the same result as a file with no entries.
void ReadSolidImportList(const char* fileName, const char* pathId, CUtlVector<CUtlString>& lines)
{
	lines.RemoveAll();
	CUtlBuffer buffer;
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(fileName, pathId, buffer))
		return;
	const char* text = static_cast<const char*>(buffer.Base());
	const char* end = text + buffer.TellMaxPut();
	const char* p = text;
	while (p < end)
	{
		// Skips indentation and blank lines alike. Only leading blanks go; a space at the end of a
		// line remains part of the entry.
		while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
			++p;
		if (p >= end)
			break;
		const char* lineEnd = p;
		while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\0')
			++lineEnd;
		if (end - p >= 2 && p[0] == '/' && p[1] == '/')
		{
			p = lineEnd;
			continue;
		}
		int length = int(lineEnd - p);
		if (length > SOLID_IMPORT_LIST_LINE_LIMIT - 1)
			length = SOLID_IMPORT_LIST_LINE_LIMIT - 1;
		// Lists written on Windows end their lines in "\r\n".
		while (length > 0 && p[length - 1] == '\r')
			--length;
		if (length > 0)
			lines.AddToTail(CUtlString(p, length));
		// A zero byte ends the whole list. After a newline p stays on it, and the blank skip above
		// steps over it.
		p = lineEnd < end && *lineEnd == '\0' ? end : lineEnd;
	}
}
