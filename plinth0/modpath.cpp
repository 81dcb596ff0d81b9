#include <plinth0/modpath.h>

#include <cstring>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

namespace
{
const char kAddonsSuffix[] = "_addons";

// Takes the first folder off rel; when rel has no separator, all of it.
void TakeFirst(CBufferString& rel, CBufferString& first)
{
	if (!rel.RemoveFirstDir(&first))
	{
		first.Set(rel.Get());
		rel.Clear();
	}
}

// A "." or ".." component anywhere in path.
bool HasDotComponent(const char* path)
{
	for (const char* p = path; *p;)
	{
		const char* end = p;
		while (*end && *end != '/' && *end != '\\')
			++end;
		const std::size_t length = std::size_t(end - p);
		if ((length == 1 || length == 2) && p[0] == '.' && p[length - 1] == '.')
			return true;
		p = *end ? end + 1 : end;
	}
	return false;
}
} // namespace

bool SplitPathUnderRoot(const char* fullPath, const char* root, CBufferString* modOut, CBufferString* relativeOut)
{
	if (modOut)
		modOut->Clear();
	if (relativeOut)
		relativeOut->Clear();
	if (!fullPath || !root || !Z_PathContainsPath(root, fullPath))
		return false;
	CBufferStringN<260> rel;
	if (!rel.MakeRelativePath(fullPath, root))
		return false;
	// The component test above reads "." and ".." as names: resolved here, so a path that climbs out of root is not
	// below it, and "./" or "x/../" never becomes the mod. Other paths keep their text as it was.
	if (HasDotComponent(rel.Get()) && !rel.RemoveDotSlashes('/'))
		return false;
	if (rel.IsEmpty())
		return true;
	CBufferStringN<260> first;
	TakeFirst(rel, first);
	if (_Z_strEndsWith(first.Get(), kAddonsSuffix, false))
	{
		if (rel.IsEmpty())
			return false;
		CBufferStringN<260> second;
		TakeFirst(rel, second);
		first.AppendChar('\\');
		first.Append(second.Get());
	}
	first.FixSlashes('/');
	rel.FixSlashes('/');
	if (modOut)
		modOut->Set(first.Get());
	if (relativeOut)
		relativeOut->Set(rel.Get());
	return true;
}

void SplitAddonPath(CBufferString* baseOut, CBufferString* addonOut, const char* modPath)
{
	const char* text = modPath ? modPath : "";
	const char* hit = Z_stristr_fast(text, kAddonsSuffix);
	if (!hit)
	{
		if (baseOut)
			baseOut->Set(text);
		if (addonOut)
			addonOut->Clear();
		return;
	}
	// Copy the addon first: either output may be modPath's own storage.
	const char* after = hit + std::strlen(kAddonsSuffix);
	CBufferStringN<260> addon(*after ? after + 1 : "");
	const int baseLength = int(hit - text);
	if (baseOut)
		baseOut->Set(text, baseLength);
	if (addonOut)
		addonOut->Set(addon.Get());
}
