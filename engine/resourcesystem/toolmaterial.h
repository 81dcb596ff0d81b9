// A material as the editor's meshes read it, from its KeyValues3 or KeyValues text: attributes by name token (the
// "Attributes" block, then "SystemAttributes"), the vertex inputs its shader reads, its declared mapping size and
// the size of its colour texture.
#pragma once

#include <resourcesystem/toolmaterialresources.h>

#include <string>
#include <unordered_map>
#include <vector>

class CUtlBuffer;
class KeyValues3;

class CToolTextMaterial final : public IToolMaterial
{
public:
	// Every material reads positions, normals, tangents and texture-coordinate set 0.
	CToolTextMaterial();

	// False (with a warning naming the file) when the text does not parse.
	bool Parse(CUtlBuffer& text, const char* fileName);
	// The colour texture's resource name ("" without one), for the owner to look its size up.
	const std::string& GetColorTextureName() const { return m_ColorTexture; }
	void SetTextureSize(int32 width, int32 height)
	{
		m_nTextureWidth = width;
		m_nTextureHeight = height;
	}

	bool GetIntAttribute(CUtlStringToken name, int32& out) const override;
	bool GetBoolAttribute(CUtlStringToken name, bool& out) const override;
	const char* GetStringAttribute(CUtlStringToken name) const override;
	int32 GetVertexInputCount() const override { return int32(m_VertexInputs.size()); }
	const char* GetVertexInputName(int32 index) const override;
	int32 GetMappingWidth(bool secondSet) const override { return m_nMappingSize[secondSet ? 1 : 0][0]; }
	int32 GetMappingHeight(bool secondSet) const override { return m_nMappingSize[secondSet ? 1 : 0][1]; }
	int32 GetTextureWidth(int32 defaultSize) const override { return m_nTextureWidth > 0 ? m_nTextureWidth : defaultSize; }
	int32 GetTextureHeight(int32 defaultSize) const override
	{
		return m_nTextureHeight > 0 ? m_nTextureHeight : defaultSize;
	}

private:
	struct Attribute_t
	{
		enum Kind_t
		{
			TEXT,
			BOOL,
			NUMBER,
		} m_Kind = TEXT;
		double m_flNumber = 0.0;
		std::string m_Text;
	};
	void AddAttributes(const KeyValues3* block);
	void AddVertexInput(const char* name);
	const Attribute_t* Find(CUtlStringToken name) const;

	std::unordered_map<uint32, Attribute_t> m_Attributes;
	std::vector<std::string> m_VertexInputs;
	int32 m_nMappingSize[2][2] = {};
	std::string m_ColorTexture;
	int32 m_nTextureWidth = 0;
	int32 m_nTextureHeight = 0;
};
