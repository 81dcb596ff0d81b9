// Old color_correction entities: the master one (or, at the end of the map, the first other one) becomes the map's
// post-processing volume with a lookup-table layer read from its RAW file.
#include <zmftozmap/colorcorrectionlayers.h>
#include <zmftozmap/postprocessdata.h>
#include <zmftozmap/zmftozmap.h>

#include "colorcorrectionentity.h"
#include "references.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>

namespace
{
constexpr int kColorCorrectionMasterFlag = 1;
} // namespace

bool LoadColorCorrectionRaw(const char* fullPath, CUtlVector<float>& values, int32& dim)
{
	CUtlBuffer file;
	if (!fullPath || !g_pFullFileSystem || !g_pFullFileSystem->ReadFile(fullPath, nullptr, file, kColorCorrectionRawBytes + 1))
		return false;
	// Read one byte past the expected length, so a longer file is told apart without reading all of it.
	if (file.TellMaxPut() != kColorCorrectionRawBytes)
		return false;
	const uint8* bytes = static_cast<const uint8*>(file.Base());
	values.SetCount(kColorCorrectionRawBytes);
	for (int i = 0; i < kColorCorrectionRawBytes; ++i)
		values[i] = float(bytes[i] / 255.0);
	dim = kColorCorrectionRawDim;
	return true;
}

bool CZMFtoZMAP::HandleColorCorrectionEntity(KeyValues* block)
{
	if (!block)
		return false;
	if (block->GetInt("spawnflags", 0) & kColorCorrectionMasterFlag)
		return ConvertColorCorrectionEntity(block);
	if (!m_pSpareColorCorrectionKeys)
		m_pSpareColorCorrectionKeys = block;
	return false;
}

bool CZMFtoZMAP::ConvertColorCorrectionEntity(KeyValues* block)
{
	if (!block)
		return false;
	if (m_pPostProcessData && m_pPostProcessData->FindLayerOfType(LAYER_TYPE_LUT))
	{
		Log_Warning(LOG_ZMFTOZMAP, "Already processed master color_correction entity, ignoring additional master "
								   "color_correction entity.\n");
		return false;
	}
	CreatePostProcessingVolume(block);

	const char* fileName = block->GetString("filename", "");
	if (!*fileName)
		return true;
	// The lookup file must come from the old game: a name that climbs out of it, or names a drive or an absolute
	// path, would read (and copy into the new content) a file from anywhere.
	if (IsRefusedMapDataPath(fileName))
	{
		WarnRefusedMapDataPath(block, "filename", fileName);
		return false;
	}
	CBufferString fullPath;
	if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(fileName, "IMPORT_GAME", fullPath))
	{
		Log_Warning(LOG_ZMFTOZMAP, "RelativePathToFullPath failed for %s\n", fileName);
		return false;
	}
	CUtlVector<float> values;
	int32 dim = 0;
	if (!LoadColorCorrectionRaw(fullPath.Get(), values, dim))
	{
		Log_Warning(LOG_ZMFTOZMAP, "Unable to load Quarn1 colorcorrection RAW image %s\n", fullPath.Get());
		return false;
	}
	CBufferString destination;
	if (!GenerateDestFileNameAndMakeDir(fullPath.Get(), "IMPORT_GAME", "EXPORT_CONTENT", "raw", destination))
		return false;
	if (!P4CopyFile(destination.Get(), fullPath.Get(), true))
		return false;

	CColorLookupColorCorrectionLayer* layer = new CColorLookupColorCorrectionLayer();
	layer->m_fileName = fileName;
	layer->SetLookupTable(values.Base(), dim);
	m_pPostProcessData->m_layers.AddToTail(layer);
	return true;
}
