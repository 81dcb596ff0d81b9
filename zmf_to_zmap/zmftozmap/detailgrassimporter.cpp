// Reading the detail lump of a compiled old map into placed sprites, and the bitmap lookups of the grass.
#include <zmftozmap/detailgrassimporter.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/psd.h>
#include <bitmap/tga.h>
#include <mathlib/saturate.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <zmftozmap/zmftozmap.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace
{
// Fields of a detail object.
constexpr int kDetailOriginOffset = 0;
constexpr int kDetailEntryOffset = 24;
constexpr int kDetailKindOffset = 44;
constexpr int kDetailScaleOffset = 48;
// Kinds of detail object that are sprites; every other kind is left out.
constexpr uint8 kDetailSpriteKinds[] = {1, 4, 5};
// Where less than this much coverage is left, the type bitmap keeps the ground bare.
constexpr float kDetailMinCoverage = 0.1f;
// The first byte of the type bitmap above this picks the second set of atlas cells.
constexpr uint8 kDetailSecondSetThreshold = 25;
constexpr int32 kDetailSecondSetOffset = 8;
// The box's x and y minimum sits on this grid.
constexpr float kDetailBoundsGrid = 8.0f;

// The sprite cards face the direction (0, −100, 0): their horizontal axis is −x, their vertical axis +z.
const Vector kDetailCardRight(-1.0f, 0.0f, 0.0f);
const Vector kDetailCardUp(0.0f, 0.0f, 1.0f);

// Little-endian reads at a position that was checked to lie within the lump.
class CDetailLumpReader
{
public:
	CDetailLumpReader(const void* bytes, int length) : m_pBytes(static_cast<const uint8*>(bytes)), m_nLength(length) {}

	bool ReadInt(int32& out)
	{
		if (Remaining() < 4)
			return false;
		const uint8* p = m_pBytes + m_nPosition;
		out = static_cast<int32>(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
		m_nPosition += 4;
		return true;
	}
	// count records of recordBytes follow (a negative count never does).
	bool Holds(int32 count, int recordBytes) const
	{
		return count >= 0 && int64(count) <= Remaining() / recordBytes;
	}
	const uint8* Take(int bytes)
	{
		const uint8* p = m_pBytes + m_nPosition;
		m_nPosition += bytes;
		return p;
	}
	int64 Remaining() const { return int64(m_nLength) - m_nPosition; }
	int64 Tell() const { return m_nPosition; }
	void Seek(int64 position) { m_nPosition = position; }

private:
	const uint8* m_pBytes;
	int m_nLength;
	int64 m_nPosition = 0;
};

float DetailFloatAt(const uint8* p)
{
	uint32 bits = uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

float DetailCellsOver(float extent, float cellSize)
{
	return std::max(1.0f, std::ceil(extent / cellSize));
}

// A bitmap coordinate within 0..1; a position that is no number lands on 0.
float DetailUnit(float value)
{
	return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

bool IsDetailSpriteKind(uint8 kind)
{
	return std::find(std::begin(kDetailSpriteKinds), std::end(kDetailSpriteKinds), kind) != std::end(kDetailSpriteKinds);
}

bool HasExtension(const char* path, const char* extension)
{
	const std::size_t length = std::strlen(path), extLength = std::strlen(extension);
	return length >= extLength && Z_stricmp_fast(path + length - extLength, extension) == 0;
}

// Reads an image by its extension into an RGBA8888 bitmap; the readers name a file they cannot read.
bool ReadDetailBitmap(const char* path, ByteBitmap_t& out)
{
	if (HasExtension(path, ".psd"))
		return PSDLoad(path, nullptr, &out) && out.m_ImageFormat == IMAGE_FORMAT_RGBA8888;
	if (HasExtension(path, ".tga"))
	{
		CUtlVector<uint8> pixels;
		int width = 0, height = 0;
		if (!TGALoader::LoadRGBA8888(path, pixels, width, height) ||
			!out.Init(width, height, IMAGE_FORMAT_RGBA8888))
		{
			Log_Warning(LOG_GENERAL, "Unable to read file %s\n", path);
			return false;
		}
		for (int y = 0; y < height; ++y)
			std::memcpy(out.Row(y), pixels.Base() + int64(y) * width * 4, std::size_t(width) * 4);
		return true;
	}
	Log_Warning(LOG_GENERAL, "Unable to read file %s\n", path);
	return false;
}
} // namespace

int32 DetailAtlasCell(double uc, double vc)
{
	// Worked out in doubles, where the whole numbers of any real texture rectangle are exact: a damaged rectangle's
	// centre far outside the atlas would overflow the int casts and the products, and wrap into a cell in use.
	const double cell = std::trunc(uc * 4.0) - 4.0 * std::trunc(vc * -2.5);
	if (!std::isfinite(cell))
		return kDetailNoAtlasCell;
	return SaturateToInt32(cell);
}

CDetailGrassImporter::CDetailGrassImporter(float worldSize, float cellSize)
	: m_flWorldSize(worldSize), m_flCellSize(cellSize)
{
}

CDetailGrassImporter::~CDetailGrassImporter() = default;

void CDetailGrassImporter::SetBitmapPaths(const char* typePath, const char* tintPath)
{
	m_TypeBitmapPath.Set(typePath ? typePath : "");
	m_TintBitmapPath.Set(tintPath ? tintPath : "");
}

void CDetailGrassImporter::LoadBitmaps()
{
	// Each bitmap is tried once: the path goes after the attempt.
	if (!m_TypeBitmapPath.IsEmpty() && !m_pTypeBitmap)
	{
		auto bitmap = std::make_unique<ByteBitmap_t>();
		if (ReadDetailBitmap(m_TypeBitmapPath.Get(), *bitmap))
		{
			m_pTypeSampler = std::make_unique<FloatBitMap_t>(bitmap.get());
			m_pTypeBitmap = std::move(bitmap);
			Log_Msg(LOG_GENERAL, "UnserializeModels Did load type bitmap %s\n", m_TypeBitmapPath.Get());
		}
		m_TypeBitmapPath.Set("");
	}
	if (!m_TintBitmapPath.IsEmpty() && !m_pTintBitmap)
	{
		auto bitmap = std::make_unique<ByteBitmap_t>();
		if (ReadDetailBitmap(m_TintBitmapPath.Get(), *bitmap))
		{
			m_pTintBitmap = std::move(bitmap);
			Log_Msg(LOG_GENERAL, "UnserializeModels Did load tint bitmap %s\n", m_TintBitmapPath.Get());
		}
		m_TintBitmapPath.Set("");
	}
}

bool CDetailGrassImporter::ReadDetailLump(const void* bytes, int length)
{
	m_Sprites.RemoveAll();
	m_Instances.RemoveAll();
	if (!bytes || length <= 0)
		return false;
	CDetailLumpReader reader(bytes, length);
	int32 modelCount = 0, spriteCount = 0;
	if (!reader.ReadInt(modelCount))
		return false;
	// The model entries before the dictionary are not described: reading past them blindly would take model names
	// for sprites.
	if (modelCount != 0)
	{
		Log_Warning(LOG_ZMFTOZMAP, "Detail lump holds %d detail models, which are not converted: its grass is left out.\n",
			modelCount);
		return false;
	}
	if (!reader.ReadInt(spriteCount) || !reader.Holds(spriteCount, kDetailSpriteEntryBytes))
	{
		Log_Warning(LOG_ZMFTOZMAP, "Detail lump's sprite count %d does not fit its %d bytes: its grass is left out.\n",
			spriteCount, length);
		return false;
	}
	m_Sprites.EnsureCapacity(spriteCount);
	for (int32 i = 0; i < spriteCount; ++i)
	{
		const uint8* p = reader.Take(kDetailSpriteEntryBytes);
		DetailSpriteEntry_t& entry = m_Sprites[m_Sprites.AddToTail()];
		entry.m_UpperLeft[0] = DetailFloatAt(p);
		entry.m_UpperLeft[1] = DetailFloatAt(p + 4);
		entry.m_LowerRight[0] = DetailFloatAt(p + 8);
		entry.m_LowerRight[1] = DetailFloatAt(p + 12);
		entry.m_TexUpperLeft[0] = DetailFloatAt(p + 16);
		entry.m_TexUpperLeft[1] = DetailFloatAt(p + 20);
		entry.m_TexLowerRight[0] = DetailFloatAt(p + 24);
		entry.m_TexLowerRight[1] = DetailFloatAt(p + 28);
		const double uc = (double(entry.m_TexUpperLeft[0]) + entry.m_TexLowerRight[0]) * 0.5;
		const double vc = (double(entry.m_TexUpperLeft[1]) + entry.m_TexLowerRight[1]) * 0.5;
		entry.m_nAtlasCell = DetailAtlasCell(uc, vc);
	}

	int32 objectCount = 0;
	const int64 objectsAt = reader.Tell();
	if (!reader.ReadInt(objectCount) || !reader.Holds(objectCount, kDetailObjectBytes))
	{
		Log_Warning(LOG_ZMFTOZMAP, "Detail lump's object count %d does not fit its %d bytes: its grass is left out.\n",
			objectCount, length);
		m_Sprites.RemoveAll();
		return false;
	}
	int32 spriteObjects = 0;
	for (int32 i = 0; i < objectCount; ++i)
		spriteObjects += IsDetailSpriteKind(reader.Take(kDetailObjectBytes)[kDetailKindOffset]) ? 1 : 0;
	m_Instances.EnsureCapacity((spriteObjects + 3) / 4 * 4);
	reader.Seek(objectsAt);

	LoadBitmaps();

	reader.ReadInt(objectCount);
	int32 badEntries = 0;
	for (int32 i = 0; i < objectCount; ++i)
	{
		const uint8* p = reader.Take(kDetailObjectBytes);
		if (!IsDetailSpriteKind(p[kDetailKindOffset]))
			continue;
		const int32 entry = int32(p[kDetailEntryOffset]) | int32(p[kDetailEntryOffset + 1]) << 8;
		if (entry >= spriteCount)
		{
			++badEntries;
			continue;
		}
		const Vector origin(DetailFloatAt(p + kDetailOriginOffset), DetailFloatAt(p + kDetailOriginOffset + 4),
			DetailFloatAt(p + kDetailOriginOffset + 8));
		const float scale = DetailFloatAt(p + kDetailScaleOffset);
		// A sprite somewhere no number names stands nowhere: it would stretch the terrain without end.
		if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) || !std::isfinite(scale))
			continue;
		DetailSpriteInstance_t instance;
		if (MakeSpriteInstance(origin, entry, scale, instance))
			m_Instances.AddToTail(instance);
	}
	if (badEntries)
		Log_Warning(LOG_ZMFTOZMAP, "Detail lump: %d sprites name a dictionary entry beyond its %d entries and are left out.\n",
			badEntries, spriteCount);
	if (m_Instances.IsEmpty())
		return false;

	m_BoundsMin = m_BoundsMax = m_Instances[0].m_Position;
	for (const DetailSpriteInstance_t& instance : m_Instances)
	{
		m_BoundsMin.x = std::min(m_BoundsMin.x, instance.m_Position.x);
		m_BoundsMin.y = std::min(m_BoundsMin.y, instance.m_Position.y);
		m_BoundsMin.z = std::min(m_BoundsMin.z, instance.m_Position.z);
		m_BoundsMax.x = std::max(m_BoundsMax.x, instance.m_Position.x);
		m_BoundsMax.y = std::max(m_BoundsMax.y, instance.m_Position.y);
		m_BoundsMax.z = std::max(m_BoundsMax.z, instance.m_Position.z);
	}
	m_BoundsMin.x = std::floor(m_BoundsMin.x / kDetailBoundsGrid) * kDetailBoundsGrid;
	m_BoundsMin.y = std::floor(m_BoundsMin.y / kDetailBoundsGrid) * kDetailBoundsGrid;
	// Whole cells, and at least one: sprites all in one row would otherwise leave a terrain of no width.
	m_BoundsMax.x = m_BoundsMin.x + DetailCellsOver(m_BoundsMax.x - m_BoundsMin.x, m_flCellSize) * m_flCellSize;
	m_BoundsMax.y = m_BoundsMin.y + DetailCellsOver(m_BoundsMax.y - m_BoundsMin.y, m_flCellSize) * m_flCellSize;
	m_BoundsMin.z -= m_flCellSize;
	m_BoundsMax.z += m_flCellSize;
	// Sprites so far apart, or so far out, that their box has no finite size cannot share one terrain.
	for (int i = 0; i < 3; ++i)
	{
		if (!std::isfinite(m_BoundsMax[i] - m_BoundsMin[i]) || !(m_BoundsMax[i] > m_BoundsMin[i]))
		{
			Log_Warning(LOG_ZMFTOZMAP, "Detail lump's sprites span no finite box: its grass is left out.\n");
			m_Instances.RemoveAll();
			return false;
		}
	}
	return true;
}

bool CDetailGrassImporter::MakeSpriteInstance(const Vector& origin, int32 entry, float scale,
	DetailSpriteInstance_t& out) const
{
	const DetailSpriteEntry_t& e = m_Sprites[entry];
	const float across = scale * e.m_UpperLeft[0] + (scale * e.m_LowerRight[0] - scale * e.m_UpperLeft[0]) * 0.5f;
	const float up = scale * e.m_UpperLeft[1] + (scale * e.m_LowerRight[1] - scale * e.m_UpperLeft[1]);
	const Vector position = origin + kDetailCardRight * across + kDetailCardUp * up;
	if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
		return false;
	if (m_pTypeSampler && 2.0f * CoverageSample(position) < kDetailMinCoverage)
		return false;
	out.m_Position = position;
	out.m_nEntry = entry;
	out.m_flScale = scale;
	return true;
}

void CDetailGrassImporter::BitmapCoords(const Vector& p, float& u, float& v) const
{
	const float half = m_flWorldSize * 0.5f;
	u = DetailUnit((p.x + half) / m_flWorldSize);
	v = DetailUnit(1.0f - (p.y + half) / m_flWorldSize);
}

float CDetailGrassImporter::CoverageSample(const Vector& p) const
{
	const FloatBitMap_t& map = *m_pTypeSampler;
	if (map.Width() <= 0 || map.Height() <= 0)
		return 0.0f;
	float u, v;
	BitmapCoords(p, u, v);
	// Texel centres lie at half-integers; beyond the outer centres the edge texel holds.
	return map.SampleAttrBilinear(FBM_ATTR_GREEN, map.Width() * u, map.Height() * v, true);
}

float CDetailGrassImporter::CoverageAt(const Vector& p) const
{
	return m_pTypeSampler ? 2.0f * CoverageSample(p) : 1.0f;
}

const uint8* CDetailGrassImporter::TexelAt(const ByteBitmap_t& bitmap, float u, float v)
{
	const int x = std::clamp(int(bitmap.m_nWidth * u), 0, bitmap.m_nWidth - 1);
	const int y = std::clamp(int(bitmap.m_nHeight * v), 0, bitmap.m_nHeight - 1);
	return bitmap.Row(y) + x * 4;
}

int32 CDetailGrassImporter::AtlasIndexOf(const DetailSpriteInstance_t& instance) const
{
	const int32 cell = m_Sprites.IsValidIndex(instance.m_nEntry) ? m_Sprites[instance.m_nEntry].m_nAtlasCell : -1;
	if (!m_pTypeBitmap || m_pTypeBitmap->m_nWidth <= 0 || m_pTypeBitmap->m_nHeight <= 0)
		return cell;
	float u, v;
	BitmapCoords(instance.m_Position, u, v);
	// A cell at the top of the int range is out of the atlas already; the offset would overflow it.
	const bool secondSet = TexelAt(*m_pTypeBitmap, u, v)[0] > kDetailSecondSetThreshold;
	return secondSet && cell <= INT32_MAX - kDetailSecondSetOffset ? cell + kDetailSecondSetOffset : cell;
}

Vector CDetailGrassImporter::TintAt(const Vector& p) const
{
	if (!m_pTintBitmap || m_pTintBitmap->m_nWidth <= 0 || m_pTintBitmap->m_nHeight <= 0)
		return Vector(1.0f, 1.0f, 1.0f);
	float u, v;
	BitmapCoords(p, u, v);
	const uint8* texel = TexelAt(*m_pTintBitmap, u, v);
	return Vector(texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f);
}
