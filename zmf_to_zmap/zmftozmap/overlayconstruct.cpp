// Static overlays: an old info_overlay or infodecal block becomes a four-corner overlay mesh with one material; a
// decal takes its size from its old texture file.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"
#include "propphysicscache.h"
#include "references.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mathlib/angles.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/materialkeys.h>
#include <texturelib/ztftexture.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
// Old overlays project over 16 units; decals start at 0 and are given their depth when they are placed.
constexpr float kOverlayProjection = 16.0f;
constexpr float kDecalProjection = 0.0f;

// "%f %f %f" of a key; a missing or empty text reads as the default text. NaN or an infinity reads as 0: no place,
// axis or corner of the overlay's mesh can be one.
Vector OverlayKeyVector(KeyValues* block, const char* key, const char* defaultText)
{
	Vector v(0.0f, 0.0f, 0.0f);
	const char* text = block->GetString(key, defaultText);
	Z_sscanf(text ? text : "", "%f %f %f", &v.x, &v.y, &v.z);
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

// One number of a key; missing, NaN or an infinity gives the default.
float OverlayKeyFloat(KeyValues* block, const char* key, float defaultValue)
{
	float value = defaultValue;
	if (block->FindKey(key))
		Z_sscanf(block->GetString(key, ""), "%f", &value);
	return KeyFiniteOr(value, defaultValue);
}

// The old texture file of a decal's material: beside it with the extension ".ztf", its separators normalised as the
// file system takes them (either may come from the map). Empty when there is no material.
std::string DecalTexturePath(const char* material)
{
	if (!material || !*material)
		return std::string();
	std::string path(material);
	const std::size_t slash = path.find_last_of("/\\");
	const std::size_t dot = path.rfind('.');
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		path.erase(dot);
	path += ".ztf";
	NormalizeImportPath(path.data());
	path.resize(std::strlen(path.c_str()));
	return path;
}

// The size of an old texture from its file's header, found on IMPORT_GAME.
bool ReadDecalTextureSize(const std::string& path, int& width, int& height)
{
	if (path.empty() || !g_pFullFileSystem || !g_pFullFileSystem->FileExists(path.c_str(), "IMPORT_GAME"))
		return false;
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile(path.c_str(), "IMPORT_GAME", file))
		return false;
	CZTFTexture* texture = CreateZTFTexture();
	const bool read = texture && texture->Unserialize(file, true, 0);
	if (read)
	{
		width = texture->Width();
		height = texture->Height();
	}
	DestroyZTFTexture(texture);
	return read;
}
} // namespace

// A map's decals share a few textures of often a megabyte each: each file is read once a map, and what reading it
// logged is logged again for every later decal that takes the answer, so every decal prints what it printed when each
// decal read its texture itself.
class CZmfDecalTextureSizes
{
public:
	struct Answer_t
	{
		bool m_bRead = false;
		int m_nWidth = 0, m_nHeight = 0;
		ZmfLoggedMessages_t m_Log;
	};
	const Answer_t& Find(const std::string& path)
	{
		const auto found = m_Answers.find(path);
		if (found != m_Answers.end())
		{
			ReplayLoggedMessages(found->second.m_Log);
			return found->second;
		}
		Answer_t& answer = m_Answers[path];
		CZmfLogRecorder recorder(answer.m_Log);
		answer.m_bRead = ReadDecalTextureSize(path, answer.m_nWidth, answer.m_nHeight);
		return answer;
	}

private:
	std::unordered_map<std::string, Answer_t> m_Answers;
};

void CZMFtoZMAP::ResetDecalTextureSizes()
{
	delete m_pDecalTextureSizes;
	m_pDecalTextureSizes = nullptr;
}

namespace
{
// The size of a decal's old texture, read at the first decal of the map that names it.
bool FindDecalTextureSize(CZMFtoZMAP& conv, const char* material, int& width, int& height)
{
	const std::string path = DecalTexturePath(material);
	if (path.empty() || !g_pFullFileSystem)
		return false;
	if (!conv.m_pDecalTextureSizes)
		conv.m_pDecalTextureSizes = new CZmfDecalTextureSizes();
	const CZmfDecalTextureSizes::Answer_t& answer = conv.m_pDecalTextureSizes->Find(path);
	width = answer.m_nWidth;
	height = answer.m_nHeight;
	return answer.m_bRead;
}
} // namespace

CMapStaticOverlay* CZMFtoZMAP::ConstructStaticOverlay(KeyValues* block, CMapNode* parent)
{
	if (!block || !m_pDoc)
		return nullptr;
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (!overlay)
		return nullptr;

	const bool decal = Z_stristr_fast(block->GetString("classname", ""), "infodecal") != nullptr;
	block->SetString("classname", "info_overlay");

	const char* originText = block->GetString("BasisOrigin", "");
	const Vector origin = OverlayKeyVector(block, *originText ? "BasisOrigin" : "origin", "0 0 0");
	Vector u(1.0f, 0.0f, 0.0f), v(0.0f, 1.0f, 0.0f), normal(0.0f, 0.0f, 1.0f);
	if (block->FindKey("BasisNormal") && block->FindKey("BasisU") && block->FindKey("BasisV"))
	{
		u = OverlayKeyVector(block, "BasisU", "");
		v = OverlayKeyVector(block, "BasisV", "");
		normal = OverlayKeyVector(block, "BasisNormal", "");
	}
	// Corners in the order uv3, uv2, uv1, uv0 with the texture window's corners.
	Vector corners[4] = {OverlayKeyVector(block, "uv3", "-1 -1 0"), OverlayKeyVector(block, "uv2", "-1 1 0"),
		OverlayKeyVector(block, "uv1", "1 1 0"), OverlayKeyVector(block, "uv0", "1 -1 0")};
	const float startU = OverlayKeyFloat(block, "StartU", 0.0f), startV = OverlayKeyFloat(block, "StartV", 0.0f);
	const float endU = OverlayKeyFloat(block, "EndU", 1.0f), endV = OverlayKeyFloat(block, "EndV", 1.0f);
	const Vector2D texcoords[4] = {Vector2D(endU, startV), Vector2D(endU, endV), Vector2D(startU, endV),
		Vector2D(startU, startV)};

	ConvertResourceKey(block, "material", "zmat");
	CUtlString material(block->GetString("material", ""));
	if (material.IsEmpty() || decal)
		material = block->GetString("texture", "");
	// A name that would leave the content tree names neither a material nor a texture file to read.
	if (IsRefusedMapDataPath(material.Get()))
	{
		WarnRefusedMapDataPath(block, decal ? "texture" : "material", material.Get());
		material = "";
	}

	int width = 0, height = 0;
	if (decal && FindDecalTextureSize(*this, material.Get(), width, height))
	{
		const float w = float(width / 16), h = float(height / 16);
		corners[0] = Vector(w, -h, 0.0f);
		corners[1] = Vector(w, h, 0.0f);
		corners[2] = Vector(-w, h, 0.0f);
		corners[3] = Vector(-w, -h, 0.0f);
	}

	CreateFaceLocalFromPoints(overlay, corners, texcoords, 4, material.Get());
	overlay->AssignMaterialToAllFaces(material.Get());
	overlay->SetRenderOrder(block->GetInt("RenderOrder", 0));
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_WORLD);
	overlay->SetProjectionFar(decal ? kDecalProjection : kOverlayProjection);
	overlay->SetRenderColor(Color(255, 255, 255, 255));

	matrix3x4_t basis;
	MatrixFromAxesAndOrigin(Vector(0.0f, 0.0f, 0.0f), u, v, normal, basis);
	overlay->SetOrigin(origin);
	overlay->SetAngles(MatrixToAngles(basis));
	m_pDoc->AddObject(overlay, parent);

	block->FindAndDeleteSubKey("origin");
	block->FindAndDeleteSubKey("angles");
	m_StaticOverlays.AddToTail(overlay);
	return overlay;
}
