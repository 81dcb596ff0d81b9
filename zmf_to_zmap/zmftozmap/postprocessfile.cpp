// The map's post-processing volume and file: one post_processing_volume entity with a small tools cube, exposure
// keys from the master tonemap controller (or defaults for a top map without one), and the post-processing data
// written as lighting/postprocessing/<map>/<map>.zpost under the export content.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/postprocessdata.h>
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/stocksolid.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/p4funcs.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kPostProcessVolumeHalfSize = 8.0f;
constexpr const char* kPostProcessVolumeMaterial = "materials/tools_postprocess_volume.zmat";

// A tonemap controller's exposure keys and the volume keys they become, in the order they are applied.
struct ExposureKey_t
{
	const char* m_pFrom;
	const char* m_pTo;
};
const ExposureKey_t kExposureKeys[] = {
	{"minexposure", "minexposure"},
	{"maxexposure", "maxexposure"},
	{"rate", "exposurespeedup"},
};

// "%f %f %f"; a missing, empty or unreadable component is 0, and so is NaN or an infinity, where no volume can stand.
Vector PostProcessKeyVector(KeyValues* block, const char* key)
{
	Vector v(0.0f, 0.0f, 0.0f);
	const char* text = block->GetString(key, "");
	Z_sscanf(text ? text : "", "%f %f %f", &v.x, &v.y, &v.z);
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

std::string WithBackslashes(std::string path)
{
	std::vector<char> text(path.begin(), path.end());
	text.push_back('\0');
	NormalizeImportPath(text.data());
	return std::string(text.data());
}
} // namespace

void CZMFtoZMAP::ResetPostProcessing()
{
	delete m_pPostProcessData;
	m_pPostProcessData = nullptr;
	m_pPostProcessVolume = nullptr;
	m_pSpareColorCorrectionKeys = nullptr;
	// Both blocks point into the last map's tree, which is gone by the next map.
	m_pMasterTonemapController = nullptr;
}

void CZMFtoZMAP::CreatePostProcessingVolume(KeyValues* block)
{
	if (m_pPostProcessData || !block)
		return;
	m_pPostProcessData = new CPostProcessData();
	if (!m_pDoc)
		return;

	StockBlock cube;
	BoundingBox_t bounds;
	bounds.Init(Vector(-kPostProcessVolumeHalfSize, -kPostProcessVolumeHalfSize, -kPostProcessVolumeHalfSize),
		Vector(kPostProcessVolumeHalfSize, kPostProcessVolumeHalfSize, kPostProcessVolumeHalfSize));
	cube.SetFromBounds(bounds);
	SolidList_t solids;
	cube.CreateMapSolid(solids);
	CUtlVector<PolygonGroupPolygon_t> polygons;
	for (const SolidFace_t& face : solids[0])
		polygons.AddToTail(PolygonGroupPolygon_t{face.Count(), face.Base()});

	const Vector origin = PostProcessKeyVector(block, "origin");
	const Vector anglesVector = PostProcessKeyVector(block, "angles");
	const QAngle angles(anglesVector.x, anglesVector.y, anglesVector.z);

	CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (mesh)
	{
		mesh->InitializeFromPolygonGroup(polygons, kPostProcessVolumeMaterial, 1);
		mesh->SetOrigin(origin);
		mesh->SetAngles(angles);
		m_pDoc->AddObject(mesh, nullptr);
	}
	CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (!entity)
		return;
	entity->SetClassName("post_processing_volume", false);
	entity->SetKeyValueInt("master", 1);
	entity->SetOrigin(origin);
	entity->SetAngles(angles);
	m_pDoc->AddObject(entity, nullptr);
	if (mesh)
	{
		CUtlVector<CMapNode*> moved;
		moved.AddToTail(mesh);
		m_pDoc->ReparentNodes(moved, entity);
	}
	m_pPostProcessVolume = entity;
}

void CZMFtoZMAP::ApplyTonemapControllerExposure(KeyValues* block)
{
	if (!block)
		return;
	CreatePostProcessingVolume(block);
	CMapEntity* volume = dynamic_cast<CMapEntity*>(m_pPostProcessVolume);
	if (!volume)
		return;
	for (const ExposureKey_t& key : kExposureKeys)
	{
		if (!block->FindKey(key.m_pFrom))
			continue;
		// An exposure of no number (NaN, an infinity, a number past a float's range) is no setting: it is left out
		// as an absent key is, rather than written as "nan" or "inf".
		const float value = block->GetFloat(key.m_pFrom, 0.0f);
		if (!std::isfinite(value))
			continue;
		char text[64];
		Z_snprintf(text, sizeof(text), "%g", double(value));
		volume->SetKeyValue(key.m_pTo, text);
	}
}

bool CZMFtoZMAP::WritePostProcessingFile()
{
	if (!m_pPostProcessData)
	{
		if (m_pSpareColorCorrectionKeys)
		{
			// The first colour correction without the master flag serves as the master, in any map.
			ConvertColorCorrectionEntity(m_pSpareColorCorrectionKeys);
		}
		else if (!m_bReferencedMap)
		{
			if (m_pMasterTonemapController)
			{
				ApplyTonemapControllerExposure(m_pMasterTonemapController);
				m_pMasterTonemapController = nullptr;
			}
			else
			{
				// A top map always gets its exposure range.
				KeyValues* defaults = new KeyValues("PostProcessDummy");
				defaults->SetFloat("minexposure", 0.5f);
				defaults->SetFloat("maxexposure", 1.25f);
				CreatePostProcessingVolume(defaults);
				ApplyTonemapControllerExposure(defaults);
				defaults->deleteThis();
			}
		}
	}
	if (!m_pPostProcessData)
		return true;
	if (m_pMasterTonemapController)
		ApplyTonemapControllerExposure(m_pMasterTonemapController);

	CUtlString mapName;
	GetMapFileBaseName(m_pDoc ? m_pDoc->GetFileName() : "", &mapName);
	// The map's name comes twice, so the paths take their own length: a cut one would name a file never written.
	CUtlString relativeFolder, relativeFile;
	relativeFolder.Format("lighting/postprocessing/%s", mapName.Get());
	relativeFile.Format("%s/%s.zpost", relativeFolder.Get(), mapName.Get());

	// A post-processing file that cannot be made is a map that did not convert.
	KeyValues3 root;
	CUtlString error;
	CUtlBuffer text;
	if (!SavePostProcessDataToKV3(*m_pPostProcessData, &root, &error) ||
		!SaveKV3(g_KV3Encoding_Text, g_KV3Format_Generic, &root, &error, &text))
	{
		Log_Warning(LOG_ZMFTOZMAP, "Serialization failure: %s", error.Get() ? error.Get() : "");
		Log_Error(LOG_ZMFTOZMAP, "Failed to write post-processing file %s\n", relativeFile.Get());
		return false;
	}

	std::string fullFolder;
	if (!GetExportContentWritePath(relativeFolder.Get(), fullFolder))
	{
		Log_Error(LOG_ZMFTOZMAP, "Failed to write post-processing file %s\n", relativeFile.Get());
		return false;
	}
	fullFolder = WithBackslashes(fullFolder);
	const std::string fullFile = WithBackslashes(fullFolder + "\\" + mapName.Get() + ".zpost");
	if (!g_pFullFileSystem->CreateDirHierarchy(fullFolder.c_str(), nullptr) ||
		!WriteFileAndEditAddToPerforceSimple(fullFile.c_str(), "EXPORT_CONTENT", text, nullptr))
	{
		Log_Error(LOG_ZMFTOZMAP, "Failed to write post-processing file %s\n", fullFile.c_str());
		return false;
	}

	CUtlString recorded;
	recorded.Format("%s\\%s.zpost", relativeFolder.Get(), mapName.Get());
	AddUniqueString(m_WrittenPostProcessFiles, recorded.Get());
	if (CMapEntity* volume = dynamic_cast<CMapEntity*>(m_pPostProcessVolume))
		volume->SetKeyValue("postprocessing", relativeFile.Get());
	delete m_pPostProcessData;
	m_pPostProcessData = nullptr;
	return true;
}
