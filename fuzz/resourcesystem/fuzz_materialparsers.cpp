// Material text (KeyValues3 or KeyValues) through both of the resource system's material readers, then every
// parameter and attribute the text names, and the common ones, asked for in every type: a read either fails or
// leaves what it reads; the vertex inputs hold the four every material reads and nothing empty.
#include "textmaterial.h"
#include "toolmaterial.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
CUtlBuffer TextBuffer(const uint8_t* data, size_t size)
{
	CUtlBuffer text(0, int(size) + 1, CUtlBuffer::TEXT_BUFFER);
	text.Put(data, int(size));
	return text;
}

// The names of the text's top-level keys and of its attribute blocks' keys, and some every material may have.
std::vector<std::string> NamesOf(const uint8_t* data, size_t size)
{
	std::vector<std::string> names = {"shader", "TextureColor", "g_flRoughness", "g_vColorTint", "F_ALPHA_TEST",
		"MappingWidth", "VertexInputs", "Attributes", "SystemAttributes", ""};
	CUtlBuffer text = TextBuffer(data, size);
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3FromKV3OrKV1(&root, &error, &text, "fuzz.zmat") || !root.IsTable())
		return names;
	for (int i = 0; i < root.GetMemberCount() && names.size() < 256; ++i)
	{
		names.emplace_back(root.GetMemberNameText(i));
		const KeyValues3* member = root.GetMember(i);
		if (member && member->IsTable())
		{
			for (int j = 0; j < member->GetMemberCount() && names.size() < 256; ++j)
				names.emplace_back(member->GetMemberNameText(j));
		}
	}
	return names;
}

void ReadText(const uint8_t* data, size_t size, const std::vector<std::string>& names)
{
	CUtlBuffer text = TextBuffer(data, size);
	CTextMaterial material;
	if (!material.Parse(text, "fuzz.zmat"))
		return;
	for (const std::string& name : names)
	{
		const CUtlStringToken token(name.c_str());
		int32 i = 0;
		float f = 0.0f;
		float v[3] = {0.0f, 0.0f, 0.0f};
		MaterialTexture_t t;
		volatile float sink = 0.0f;
		if (material.GetIntParam(token, i))
			sink = sink + float(i);
		if (material.GetFloatParam(token, f))
			sink = sink + f;
		if (material.GetVectorParam(token, v))
			sink = sink + v[0] + v[1] + v[2];
		(void)material.GetTextureParam(token, t);
	}
}

void ReadTool(const uint8_t* data, size_t size, const std::vector<std::string>& names)
{
	CUtlBuffer text = TextBuffer(data, size);
	CToolTextMaterial material;
	if (!material.Parse(text, "fuzz.zmat"))
		return;
	const int32 inputs = material.GetVertexInputCount();
	if (inputs < 4)
		std::abort();
	for (int32 i = 0; i < inputs; ++i)
	{
		const char* name = material.GetVertexInputName(i);
		if (!name || !name[0])
			std::abort();
	}
	(void)material.GetVertexInputName(-1);
	(void)material.GetVertexInputName(inputs);
	for (const std::string& name : names)
	{
		const CUtlStringToken token(name.c_str());
		int32 i = 0;
		bool b = false;
		(void)material.GetIntAttribute(token, i);
		(void)material.GetBoolAttribute(token, b);
		if (const char* s = material.GetStringAttribute(token))
			(void)std::strlen(s);
	}
	// A declared mapping size is the file's business; a texture size is the default until the owner sets one.
	volatile int32 sink = 0;
	for (const bool second : {false, true})
		sink = sink + material.GetMappingWidth(second) + material.GetMappingHeight(second);
	if (material.GetTextureWidth(512) != 512 || material.GetTextureHeight(512) != 512)
		std::abort();
	(void)material.GetColorTextureName().size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bQuiet = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bQuiet;
	if (size > (1 << 18))
		return 0;
	const std::vector<std::string> names = NamesOf(data, size);
	ReadText(data, size, names);
	ReadTool(data, size, names);
	return 0;
}
