// The file names of baked resources: a cache folder beside the map's content, one file per instance path.
#include <mapdoclib/bake/bakeresourcehelper.h>

#include <plinth0/bufferstring.h>
#include <plinth0/searchpathutils.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char kBakeResourceCacheFolder[] = "_bakeresourcecache";
constexpr int kMaxIdTextLength = 255;

// Appends part with exactly one '/' between it and what is there; an empty part adds nothing.
void AppendComponent(CUtlString* path, const char* part)
{
	if (!part || !*part)
		return;
	while (*part == '/')
		++part;
	if (!*part)
		return;
	if (!path->IsEmpty() && path->Get()[path->Length() - 1] != '/')
		path->Append("/");
	path->Append(part);
}

// Appends a map path below folder with its "." and ".." steps resolved: a step up that would climb out of folder is
// dropped, so a map named "../x.zmap" (a document outside every content folder) still bakes inside the cache.
void AppendContainedPath(CUtlString* folder, const char* path)
{
	std::vector<std::string> kept;
	const char* p = path ? path : "";
	while (*p)
	{
		const char* end = std::strchr(p, '/');
		const std::string step(p, end ? size_t(end - p) : std::strlen(p));
		if (step == "..")
		{
			if (!kept.empty())
				kept.pop_back();
		}
		else if (!step.empty() && step != ".")
			kept.push_back(step);
		if (!end)
			break;
		p = end + 1;
	}
	for (const std::string& step : kept)
		AppendComponent(folder, step.c_str());
}

void TrimTrailingSeparators(CUtlString* path)
{
	int length = path->Length();
	while (length > 0 && path->Get()[length - 1] == '/')
		--length;
	if (length != path->Length())
		path->Set(path->Get(), length);
}
} // namespace

void BuildBakeResourcePath(const char* baseName, const char* mapPath, const CMapNodeIdPath& path,
	const char* extension, CUtlString* out)
{
	CUtlString map(mapPath ? mapPath : "");
	map.FixSlashes('/');

	CUtlString folder;
	CBufferString root, mod, rest;
	if (!map.IsEmpty() && FindSearchPathContaining(map.Get(), "CONTENTROOT", &root, &mod, &rest))
	{
		folder = root.Get();
		AppendComponent(&folder, mod.Get());
		AppendComponent(&folder, kBakeResourceCacheFolder);
		AppendContainedPath(&folder, rest.Get());
	}
	else
	{
		folder = kBakeResourceCacheFolder;
		AppendContainedPath(&folder, map.Get());
	}
	TrimTrailingSeparators(&folder);
	folder = folder.StripExtension();
	folder.Append("_baked");
	folder.FixSlashes('/');

	// Ids as long as they fit; the first that does not and every one after it are left off.
	char ids[kMaxIdTextLength + 1] = "";
	int used = 0;
	for (int i = 0; i < path.Count(); ++i)
	{
		char id[16];
		const int length = std::snprintf(id, sizeof(id), i ? "_%d" : "%d", path[i]);
		if (used + length > kMaxIdTextLength)
			break;
		std::memcpy(ids + used, id, size_t(length) + 1);
		used += length;
	}
	CUtlString name;
	if (path.Count() > 0)
		name.Format("%s_%s.%s", baseName ? baseName : "", ids, extension ? extension : "");
	else
		name.Format("%s.%s", baseName ? baseName : "", extension ? extension : "");

	*out = folder;
	AppendComponent(out, name.Get());
	out->FixSlashes('/');
}
