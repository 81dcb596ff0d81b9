/*
 * Collects what a path tracer needs to know about the materials of a scene. A walk over the scene
 * nodes adds each material handle once, and reading a material turns its parameters into clamped
 * numbers and references to textures. Textures are decoded from their compiled files to RGBA8888
 * at a limited size and kept in one list that the references index. Resource system, render device
 * and file system come from the shared light simulation services, which must be set before
 * materials are added, since a material read without them keeps its start values.
 */
#include <texturelib/pathtracematerials.h>

#include <texturelib/compiledtexture.h>

#include <bitmap/imageconvert.h>
#include <bitmap/imagelimits.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_math.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr CUtlStringToken TOKEN_ALPHATEST = MakeStringToken("alphatest");
constexpr CUtlStringToken TOKEN_TRANSLUCENT = MakeStringToken("translucent");
constexpr CUtlStringToken TOKEN_ALBEDO = MakeStringToken("LightSim_Albedo");
constexpr CUtlStringToken TOKEN_ALBEDO_TEXTURE = MakeStringToken("LightSim_DiffuseAlbedoTexture");
constexpr CUtlStringToken TOKEN_TINT = MakeStringToken("LightSim_MaterialTint");
constexpr CUtlStringToken TOKEN_TINT_MASK_R = MakeStringToken("LightSim_TintMaskTextureR");
constexpr CUtlStringToken TOKEN_TINT_MASK_G = MakeStringToken("LightSim_TintMaskTextureG");
constexpr CUtlStringToken TOKEN_SELFILLUM_TEXTURE = MakeStringToken("LightSim_SelfIllumTexture");
constexpr CUtlStringToken TOKEN_SELFILLUM_TINT = MakeStringToken("LightSim_SelfIllumTint");
constexpr CUtlStringToken TOKEN_SELFILLUM_SCALE = MakeStringToken("LightSim_SelfIllumScale");
constexpr CUtlStringToken TOKEN_OPACITY_TEXTURE = MakeStringToken("LightSim_Opacity_A");
constexpr CUtlStringToken TOKEN_OPACITY = MakeStringToken("LightSim_Opacity");

// File base name: no folder, no extension, cut to fit the field with its terminator.
void CopyBaseName(const char* path, char (&out)[32])
{
	// The extension is searched for after the last slash, so dots in folder names do not count.
	// "materials/v1.2/wall.vmat" gives "wall", and a longer name is cut to 31 characters.
	const char* start = path;
	for (const char* p = path; *p; ++p)
		if (*p == '/' || *p == '\\')
			start = p + 1;
	std::size_t length = std::strlen(start);
	if (const char* dot = std::strrchr(start, '.'))
		length = std::size_t(dot - start);
	length = std::min(length, sizeof(out) - 1);
	std::memcpy(out, start, length);
	out[length] = '\0';
}

// A parameter the material does not have counts as zero.
bool HasNonZeroInt(const ILightSimMaterial* material, CUtlStringToken name)
{
	int32 value = 0;
	return material->GetIntParam(name, value) && value != 0;
}
} // namespace

const PathTraceMaterial_t* CPathTraceMaterialLookup::FindMaterial(uint64 hMaterial) const
{
	const auto it = m_Materials.find(hMaterial);
	return it == m_Materials.end() ? nullptr : &it->second;
}

// A handle is read once. If that read fails, the record stays with its start values and later
// calls do not try again.
void CPathTraceMaterialLookup::AddMaterial(uint64 hMaterial)
{
	if (m_Materials.count(hMaterial))
		return;
	// The record goes in first, so a material that cannot be read keeps the start values.
	PathTraceMaterial_t& material = m_Materials[hMaterial];
	ReadMaterial(hMaterial, material);
}

// Without a resource system or material data it returns early and leaves out as it was. A missing
// render device only costs the reflectivity values and the texture pixels.
void CPathTraceMaterialLookup::ReadMaterial(uint64 hMaterial, PathTraceMaterial_t& out)
{
	ILightSimResourceSystem* resources = LightSimServices().m_pResourceSystem;
	ILightSimRenderDevice* device = LightSimServices().m_pRenderDevice;
	if (!resources)
		return;
	const auto* data = static_cast<const MaterialResourceData_t*>(resources->GetResourceData(hMaterial, RESOURCE_TYPE_MATERIAL));
	if (!data || data->m_nCount == 0 || !data->m_pMaterial)
		return;
	const ILightSimMaterial* material = data->m_pMaterial;
	if (const char* name = resources->GetResourceName(hMaterial))
		CopyBaseName(name, out.m_Name);

	const bool alphaTestedOrTranslucent =
		HasNonZeroInt(material, TOKEN_ALPHATEST) || HasNonZeroInt(material, TOKEN_TRANSLUCENT);
	auto reflectivity = [&](MaterialTexture_t texture, float (&value)[3])
	{
		if (device)
			device->GetTextureReflectivity(texture, value);
	};
	auto textureRef = [&](MaterialTexture_t texture, int32 flags)
	{ return AddTexture(resources->GetTextureResourceHandle(texture), flags); };

	MaterialTexture_t texture = nullptr;
	// A constant albedo wins, and the texture is then not loaded at all. Otherwise the texture
	// gives both its overall reflectivity and a reference to its pixels.
	if (!material->GetVectorParam(TOKEN_ALBEDO, out.m_flAlbedo) &&
		material->GetTextureParam(TOKEN_ALBEDO_TEXTURE, texture))
	{
		reflectivity(texture, out.m_flAlbedo);
		out.m_AlbedoTexture = textureRef(texture, PATHTRACE_ALBEDO_TEXTURE_FLAGS);
	}
	// Applies to either source: 1.2 becomes 0.99 and -0.1 becomes 0. Staying below 1 means a
	// bounce cannot return all the light it receives.
	for (float& channel : out.m_flAlbedo)
		channel = std::max(std::min(channel, 0.99f), 0.0f);

	if (!material->GetVectorParam(TOKEN_TINT, out.m_flTint))
		out.m_flTint[0] = out.m_flTint[1] = out.m_flTint[2] = 1.0f;

	// The red mask is preferred if both exist. The channel number is the byte offset within an
	// RGBA pixel, 0 for red and 1 for green.
	if (material->GetTextureParam(TOKEN_TINT_MASK_R, texture))
	{
		out.m_TintMaskTexture = textureRef(texture, PATHTRACE_TINT_MASK_RED_FLAGS);
		out.m_nTintMaskChannel = 0;
	}
	else if (material->GetTextureParam(TOKEN_TINT_MASK_G, texture))
	{
		out.m_TintMaskTexture = textureRef(texture, PATHTRACE_TINT_MASK_GREEN_FLAGS);
		out.m_nTintMaskChannel = 1;
	}

	// Only the reflectivity of this texture is used, so no pixels are loaded. With reflectivity
	// 0.5, tint 0.8 and scale 2 a channel ends at 0.5 * 0.8 * 2 = 0.8.
	if (material->GetTextureParam(TOKEN_SELFILLUM_TEXTURE, texture))
		reflectivity(texture, out.m_flSelfIllum);
	for (float& channel : out.m_flSelfIllum)
		channel = std::max(channel, 0.0f);
	float tint[3];
	if (material->GetVectorParam(TOKEN_SELFILLUM_TINT, tint))
		for (int k = 0; k < 3; ++k)
			out.m_flSelfIllum[k] *= tint[k];
	float scale = 1.0f;
	material->GetFloatParam(TOKEN_SELFILLUM_SCALE, scale);
	for (float& channel : out.m_flSelfIllum)
		channel *= scale;

	// Other materials keep their start opacity, even if they carry opacity parameters. Where a
	// texture is present, the opacity number is not read.
	if (alphaTestedOrTranslucent)
	{
		if (material->GetTextureParam(TOKEN_OPACITY_TEXTURE, texture))
		{
			out.m_OpacityTexture = textureRef(texture, PATHTRACE_OPACITY_TEXTURE_FLAGS);
		}
		else
		{
			float opacity = 0.0f;
			material->GetFloatParam(TOKEN_OPACITY, opacity);
			out.m_flOpacity = std::max(std::min(opacity, 1.0f), 0.0f);
		}
	}
}

// Keyed by handle and flags together, because the flags change the stored pixels: one texture
// asked for with two flag sets is decoded twice. A failure returns an empty reference and is not
// remembered, so the next call tries again.
PathTraceTextureRef_t CPathTraceMaterialLookup::AddTexture(uint64 hTexture, int32 nFlags)
{
	const TextureKey_t key{hTexture, nFlags};
	if (const auto it = m_TextureMap.find(key); it != m_TextureMap.end())
		return {hTexture, nFlags, it->second};

	ILightSimResourceSystem* resources = LightSimServices().m_pResourceSystem;
	ILightSimRenderDevice* device = LightSimServices().m_pRenderDevice;
	IFileSystem* fs = LightSimFileSystem();
	if (!resources || !device || !fs || !hTexture)
		return {};
	const auto* data = static_cast<const TextureResourceData_t*>(resources->GetResourceData(hTexture, RESOURCE_TYPE_TEXTURE));
	RenderTextureDesc_t desc;
	if (!data || !device->DescribeTexture(data, desc) || desc.m_nDepth != 1)
		return {};
	const char* name = resources->GetResourceName(hTexture);
	const std::string fileName = std::string(name ? name : "") + "_c";

	// From the end of the chain (the largest level) step back level by level until one fits the target size.
	const int target = (nFlags & PATHTRACE_TEXTURE_HIGH_RES) ? 1024 : 32;
	// Finds the chosen level's size and its byte offset in the chain. A full 256x128 RGBA8888
	// chain with target 32 passes 256x128, 128x64 and 64x32 and stops at 32x16; position is then
	// 684, the bytes of the five smaller levels stored before it.
	int width = desc.m_nWidth;
	int height = desc.m_nHeight;
	const int mips = std::max<int>(desc.m_nMipCount, 1);
	const int64 chainSize = ImageLoader::GetMemRequired64(width, height, 1, mips, desc.m_Format);
	int64 position = chainSize;
	if (width >= 1 && height >= 1)
		for (int level = 0;; ++level)
		{
			position -= ImageLoader::GetMemRequired64(width, height, 1, 1, desc.m_Format);
			// The second condition ends the walk at the last level there is, even if that is still
			// above the target.
			if (std::max(width, height) <= target || level == mips - 1)
				break;
			width = std::max(width / 2, 1);
			height = std::max(height / 2, 1);
		}
	// A level of more texels than any image may have is refused before its file is read: a few kilobytes of
	// compressed zeros can claim one whose RGBA copy would take gigabytes.
	if (width >= 1 && height >= 1 && !IsImageSizeAllowed(width, height))
	{
		Warning("CPathTraceMaterialLookup::AddTexture - %s would load a level of %dx%d texels, beyond the image size "
				"limits\n",
			fileName.c_str(), width, height);
		return {};
	}
	CUtlBuffer file;
	if (!fs->ReadFile(fileName.c_str(), "GAME", file))
	{
		Warning("CPathTraceMaterialLookup::AddTexture - failed to read %s\n", fileName.c_str());
		return {};
	}
	// Nothing decoded means nothing to read: the chain's space would hold no texture.
	CUtlBuffer chain;
	// The decoded bytes must cover chainSize, which was computed from the device's description and
	// not from the file; this keeps position and the level after it inside chain.
	if (!DecompressTextureBits(file, chain) || width < 1 || height < 1 || chainSize <= 0 || chainSize > chain.TellPut())
	{
		Warning("CPathTraceMaterialLookup::AddTexture - failed to read %s\n", fileName.c_str());
		return {};
	}
	if (std::max(width, height) > target)
		Msg("Texture %s doesn't have mipmaps down to %i, loaded %ix%i \n", fileName.c_str(), target, width, height);

	PathTraceTexture_t texture;
	texture.m_hTexture = hTexture;
	texture.m_nWidth = width;
	texture.m_nHeight = height;
	texture.m_pPixels = std::make_unique<uint8[]>(std::size_t(width) * std::size_t(height) * 4);
	const auto* level = static_cast<const uint8*>(chain.Base()) + position;
	if (!ImageLoader::ConvertImageFormat(level, desc.m_Format, texture.m_pPixels.get(), IMAGE_FORMAT_RGBA8888, width, height))
	{
		Warning("CPathTraceMaterialLookup::AddTexture - failed to convert to RGBA8888 %s\n", fileName.c_str());
		return {};
	}
	// Converts in place before the texture is stored. Only the first three bytes of a pixel
	// change, so alpha keeps its value.
	if (nFlags & PATHTRACE_TEXTURE_LINEARIZE)
	{
		uint8* p = texture.m_pPixels.get();
		for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i, p += 4)
			for (int k = 0; k < 3; ++k)
				p[k] = uint8(g_Mathlib_GammaToLinearByteTable[p[k]] * 255.0f);
	}
	// Taken before the push, so it is the position the new texture gets. References hold this
	// index, so entries of m_Textures must not be removed or reordered.
	const int32 index = int32(m_Textures.size());
	m_Textures.push_back(std::move(texture));
	// Registered last, so the map never points to a texture that failed to load or convert.
	m_TextureMap.emplace(key, index);
	return {hTexture, nFlags, index};
}

// Adds the materials listed on the child entry as well as those on the node, and an entry without
// a node still contributes its own. A node reached twice is walked twice, but AddMaterial skips
// known handles. Visited nodes are not marked, so the graph must have no cycles.
void CPathTraceMaterialLookup::AddSceneMaterials(const PathTraceSceneNode_t* pNode, const PathTraceSceneChild_t* pEntry)
{
	if (pEntry)
		for (int32 i = 0; i < pEntry->m_nMaterialCount; ++i)
			AddMaterial(pEntry->m_pMaterials[i]);
	if (!pNode)
		return;
	for (int32 i = 0; i < pNode->m_nMaterialCount; ++i)
		AddMaterial(pNode->m_pMaterials[i]);
	for (int32 i = 0; i < pNode->m_nChildCount; ++i)
		if (const PathTraceSceneChild_t* child = pNode->m_ppChildren[i])
			AddSceneMaterials(child->m_pNode, child);
}
