/*
 * Builds a list of resource names as KeyValues3 data in a context of its own and writes it out as
 * text. The caller creates the context, adds names to the root's "resourceManifest" array, saves
 * and then destroys it.
 */
#include <keyvalues3/resourcemanifest.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

CKeyValues3Context* CreateResourceManifestContext()
{
	return new CKeyValues3Context(false);
}

void DestroyResourceManifestContext(CKeyValues3Context* context)
{
	delete context;
}

void AddResourceManifestEntry(CKeyValues3Context* context, const char* name)
{
	if (!context)
		return;
	KeyValues3* root = context->Root();
	if (!root->IsTable())
		root->SetToEmptyTable();
	const KV3MemberName_t member("resourceManifest");
	KeyValues3* manifest = root->FindMemberNoHint(member);
	bool grouped = false;
	if (manifest && manifest->IsArray())
	{
		// One nested array is enough to treat the manifest as grouped. The new name then gets a
		// group of its own: [["a"]] plus "b" becomes [["a"], ["b"]].
		for (int i = 0; i < manifest->GetArrayElementCount() && !grouped; ++i)
		{
			const KeyValues3* element = manifest->GetArrayElement(i);
			grouped = element && (element->IsArray() || element->IsTypedArray());
		}
	}
	if (grouped)
	{
		KeyValues3* group = manifest->ArrayAddToTail();
		group->SetToEmptyArray();
		group->ArrayAddToTail()->SetString(name ? name : "", KV3_SUBTYPE_STRING);
		return;
	}
	if (!manifest)
		manifest = root->SetMemberNull(member);
	if (!manifest->IsArray())
	{
		// A typed array is expanded so that its elements stay beside the new string; a value of
		// another type is replaced by an empty array.
		if (manifest->IsTypedArray())
			manifest->ExpandTypedArray();
		else
			manifest->SetToEmptyArray();
	}
	manifest->ArrayAddToTail()->SetString(name ? name : "", KV3_SUBTYPE_STRING);
}

bool SaveResourceManifest(CKeyValues3Context* context, const char* fileName, const char* pathId)
{
	if (!context || !fileName || !*fileName)
		return false;
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	CUtlString error;
	// Encoding comes before the file is touched, so a failure here leaves an existing file as it
	// was.
	if (!SaveKV3(g_KV3Encoding_Text, g_KV3Format_Generic, context->Root(), &error, &text))
		return false;
	if (!g_pFullFileSystem)
		return false;
	CBufferString folder(fileName);
	folder.ExtractFilePath();
	if (!folder.IsEmpty())
		g_pFullFileSystem->CreateDirHierarchy(folder.Get(), pathId);
	return g_pFullFileSystem->WriteFile(fileName, pathId, text);
}
