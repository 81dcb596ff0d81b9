// The paintable terrain layer: block storage with changed boxes, writes with per-block undo, the regions an update
// reports, the LZ4 sample stream of the map file, and following world positions across a terrain transform.
#include <mapdoclib/terrain/terrainpaintablelayer.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <toolutils2/undohistory.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mathlib/matrix3x4.h>
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>
#include <appframework/interfaces.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbinaryblock.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolrenderutils/meshsceneobjectcontainer.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

// Stores painted samples of one or more floats in m_Blocks and carries them through editing, undo,
// update, drawing and the map file. Writes meet in WriteSamples, which flags the layer for update;
// SetTexelValues first records the touched blocks for undo, while loading and transform restoring
// skip that. PerformUpdate then turns the blocks' dirty boxes into regions, cleans the blocks and
// marks the value display stale, and Render rebuilds that display when it is switched on. Around a
// save the samples exist briefly as element attributes, so PreSaveToFile needs a matching
// PostSaveToFile.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainLayerPaintable, CMapTerrainLayerPaintable, CMapTerrainLayer, 0)

namespace
{
// PreSaveToFile writes these names and PostLoadFromFile reads them, so renaming one makes existing
// map files load as if that attribute were absent.
const char* const kPaintableFloatsKey = "numFloatsPerSample";
const char* const kPaintableWidthKey = "numSamplePointsX";
const char* const kPaintableHeightKey = "numSamplePointsY";
const char* const kPaintableValuesKey = "compressedValues";

struct PaintableVariant_t
{
	const char* m_pLabel;
	const char* m_pParameter;
};
const PaintableVariant_t s_PaintableVariants[] = {
	{"Paintable Layer (Value)", "1"},
	{"Paintable Layer (Color)", "3"},
};

// The two lists run in parallel, one label to one value. The value is text of the kind
// SetTypeParameter parses, so "3" stands for three floats a sample.
void ListPaintableVariants(CUtlVector<CUtlString>& displayTexts, CUtlVector<CUtlString>& valueTexts)
{
	for (const PaintableVariant_t& variant : s_PaintableVariants)
	{
		displayTexts.AddToTail(CUtlString(variant.m_pLabel));
		valueTexts.AddToTail(CUtlString(variant.m_pParameter));
	}
}

// Zero and negative counts become 1, so a sample has at least one value and fits the fixed buffer
// in GetSampleValues.
int ClampPaintableFloats(int count)
{
	return count < 2 ? 1 : (count > kPaintableMaxFloatsPerSample ? kPaintableMaxFloatsPerSample : count);
}

// An attribute of another type counts as absent: the result is 0 and present is false, which lets
// the caller tell a stored 0 from a missing one.
int ReadIntAttribute(const CDmElement* element, const char* name, bool* present)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	*present = attribute && attribute->GetType() == AT_INT;
	return *present ? attribute->GetValue<int>() : 0;
}
} // namespace

const CMapClassInfo& CMapTerrainLayerPaintable::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTerrainLayerPaintable", "CMapTerrainLayer", &CMapTerrainLayerPaintable::CreateNode);
	// The comma expression hangs the setup on a static's initialiser, so it runs once, on the
	// first call, before the info is handed out.
	static const bool s_bDescribed = (DescribeTerrainClass(&s_Info), s_Info.SetVariantListFunction(&ListPaintableVariants), true);
	(void)s_bDescribed;
	return s_Info;
}

CMapNode* CMapTerrainLayerPaintable::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapTerrainLayerPaintable>(file, name, fileName, line);
}

// Passes the getter rather than the info, so the info is built on its first call whatever the
// order of static initialisation.
static CMapClassRegistration s_PaintableLayerRegistration(&CMapTerrainLayerPaintable::GetClassInfo);

// Attributes -----------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainLayer::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainLayerPaintable(out);
}

void CMapTerrainLayerPaintable::GetAttributeTable_CMapTerrainLayerPaintable(CUtlVector<IBaseToolAttr*>* out)
{
	using Layer_t = CMapTerrainLayerPaintable;
	// The attribute objects are static and shared by the layers; the layer being edited arrives as
	// the argument. Setting one side passes the other side's present value along, because
	// SetResolution takes both.
	static CConcreteToolAttrGetSet<int32, Layer_t> s_Width(
		"numSamplesX", [](Layer_t* l) { return int32(l->GetNumSamplePointsX()); },
		[](Layer_t* l, int32 v) { l->SetResolution(v, l->GetNumSamplePointsY()); });
	static CConcreteToolAttrGetSet<int32, Layer_t> s_Height(
		"numSamplesY", [](Layer_t* l) { return int32(l->GetNumSamplePointsY()); },
		[](Layer_t* l, int32 v) { l->SetResolution(l->GetNumSamplePointsX(), v); });
	static CConcreteToolAttrGetSet<bool, Layer_t> s_DrawValues(
		"drawValues", [](Layer_t* l) { return l->GetDrawValues(); }, [](Layer_t* l, bool v) { l->SetDrawValues(v); });
	static CConcreteToolAttrGetSet<bool, Layer_t> s_DrawBoxes(
		"drawUpdateBoxes", [](Layer_t* l) { return l->GetDrawUpdateBoxes(); },
		[](Layer_t* l, bool v) { l->SetDrawUpdateBoxes(v); });
	// Runs once for the shared objects; repeating it on each call would append the metadata again.
	static const bool s_bSetUp = [] {
		struct Row_t
		{
			CBaseToolAttr* m_pAttr;
			const char* m_pName;
			const char* m_pDisplay;
			const char* m_pGroup;
		};
		const Row_t rows[] = {
			{&s_Width, "numSamplesX", "Source Width", nullptr},
			{&s_Height, "numSamplesY", "Source Height", nullptr},
			{&s_DrawValues, "drawValues", "Visualize Values", "Debug"},
			{&s_DrawBoxes, "drawUpdateBoxes", "Draw Update Boxes", "Debug"},
		};
		for (const Row_t& row : rows)
		{
			row.m_pAttr->SetNames(row.m_pName, "CMapTerrainLayerPaintable", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
			row.m_pAttr->m_DisplayName = row.m_pDisplay;
			if (row.m_pGroup)
				row.m_pAttr->m_GroupName = row.m_pGroup;
			// PreSaveToFile stores the two sizes under its own keys and leaves out the two debug
			// flags.
			row.m_pAttr->AppendMetadataValue("serialization_disabled", true);
		}
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Width);
	out->AddToTail(&s_Height);
	out->AddToTail(&s_DrawValues);
	out->AddToTail(&s_DrawBoxes);
}

void CMapTerrainLayerPaintable::OnDestruction()
{
	// The display buffers belong to the render device, so they are released here, before the base
	// class does its own teardown.
	ReleaseVisualization();
	CMapTerrainLayer::OnDestruction();
}

void CMapTerrainLayerPaintable::SetDrawValues(bool draw)
{
	if (draw == m_bDrawValues)
		return;
	// Nothing is built here; the next Render does that while the flag is on.
	m_bDrawValues = draw;
	MarkRenderDirty(1);
}

void CMapTerrainLayerPaintable::SetDrawUpdateBoxes(bool draw)
{
	if (draw == m_bDrawUpdateBoxes)
		return;
	// PerformUpdate gathers boxes only while this flag is on, so changes reported while it was off
	// are not shown later.
	m_bDrawUpdateBoxes = draw;
	MarkRenderDirty(1);
}

// Node overrides -------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::SetParent(CMapNode* newParent)
{
	CMapTerrainLayer::SetParent(newParent);
	// Gives a layer without a grid a default one. A layer that already has a size keeps it, since
	// a new resolution would reset its samples.
	if (GetNumSamplePointsX() <= 0 || GetNumSamplePointsY() <= 0)
		SetResolution(256, 256);
}

void CMapTerrainLayerPaintable::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainLayer::CopyFrom(other, flags);
	// The kind is checked before the static_cast; another kind of layer contributes just what the
	// base class copies.
	if (!other || !other->IsKindOfMapClass("CMapTerrainLayerPaintable"))
		return;
	CMapTerrainLayerPaintable* from = static_cast<CMapTerrainLayerPaintable*>(other);
	// Assigned directly, so that a reset caused by SetResolution already uses the new count. The
	// setter would reset the blocks once more, at the old resolution.
	m_nNumFloatsPerSample = from->m_nNumFloatsPerSample;
	SetResolution(from->GetNumSamplePointsX(), from->GetNumSamplePointsY());
	// The copy takes the source's blocks as they are (and the grid they describe), then reports them all changed.
	m_Blocks.CopyBlocksFrom(from->m_Blocks);
	SetNeedsUpdate(true);
}

void CMapTerrainLayerPaintable::SetTypeParameter(const char* value)
{
	// Text that is no number gives 0 from atoi, which the setter clamps to 1, the same as for
	// null.
	SetNumFloatsPerSample(value ? atoi(value) : 1);
}

void CMapTerrainLayerPaintable::SetNumFloatsPerSample(int count)
{
	// Clamped before the comparison, so that asking a one-value layer for 0 values counts as no
	// change and keeps its samples.
	count = ClampPaintableFloats(count);
	if (count == m_nNumFloatsPerSample)
		return;
	m_nNumFloatsPerSample = count;
	ResetDataBlocks();
}

void CMapTerrainLayerPaintable::OnResolutionChanged(int /*width*/, int /*height*/)
{
	// The samples are discarded, not resampled to the new grid. CaptureSamplesForTransform and
	// RestoreSamplesAfterTransform are the means to carry values across a change.
	ResetDataBlocks();
}

void CMapTerrainLayerPaintable::ResetDataBlocks()
{
	if (!m_Blocks.Reset(GetNumSamplePointsX(), GetNumSamplePointsY(), m_nNumFloatsPerSample))
	{
		// Logged before ClearResolution, because the message prints the very sizes that call
		// removes.
		Log_Warning(GetMapDocLogChannel(), "Paintable layer \"%s\": %d x %d samples of %d values are more than it can store; the layer stays empty\n",
			GetDisplayName(), GetNumSamplePointsX(), GetNumSamplePointsY(), m_nNumFloatsPerSample);
		// No grid either, as for a side beyond the bound, so that nothing sized by the grid (the texture mirror, the
		// saved stream, the transform capture) asks for the samples the blocks refused.
		ClearResolution();
	}
	SetNeedsUpdate(true);
}

// Values ---------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::GetSampleValues(const int* sampleIndices, int count, float* out, int outCount)
{
	// Values of one sample lie next to each other. The output stops at outCount even within a
	// sample: with three values a sample and room for four, the second sample contributes just its
	// first value.
	const int n = m_nNumFloatsPerSample;
	float sample[kPaintableMaxFloatsPerSample];
	int64 written = 0;
	for (int k = 0; k < count && written < outCount; ++k)
	{
		m_Blocks.ReadSample(sampleIndices[k], sample);
		for (int c = 0; c < n && written < outCount; ++c)
			out[written++] = sample[c];
	}
}

// Order 1 lists the highest row first, any other order is plain ascending. A 2 x 2 grid gives 2,
// 3, 0, 1 for order 1 and 0, 1, 2, 3 otherwise. Without a grid the list is empty.
void CMapTerrainLayerPaintable::BuildSampleIndexList(int order, CUtlVector<int>* out) const
{
	const int width = GetNumSamplePointsX();
	const int height = GetNumSamplePointsY();
	out->SetCount(width > 0 && height > 0 ? width * height : 0);
	int at = 0;
	if (order == 1)
	{
		for (int y = height - 1; y >= 0; --y)
			for (int x = 0; x < width; ++x)
				(*out)[at++] = x + width * y;
		return;
	}
	for (; at < out->Count(); ++at)
		(*out)[at] = at;
}

bool CMapTerrainLayerPaintable::SetAllValues(const CUtlVector<float>& values, int order)
{
	// Multiplied in 64 bits so that the comparison cannot be fooled by overflow. A 256 x 256 layer
	// with three values needs exactly 196608 floats; any other count returns false and changes
	// nothing.
	const int64 expected = int64(GetNumSamplePointsX()) * int64(GetNumSamplePointsY()) * int64(m_nNumFloatsPerSample);
	if (int64(values.Count()) != expected || expected <= 0 || !m_Blocks.HasSamples())
		return false;
	CUtlVector<int> indices;
	BuildSampleIndexList(order, &indices);
	SetTexelValues(indices.Base(), indices.Count(), values.Base());
	return true;
}

void CMapTerrainLayerPaintable::SetTexelValues(const int* indices, int count, const float* values)
{
	// Must come before the write, or the snapshots would hold the new values and undo would bring
	// nothing back.
	RecordBlockUndo(indices, count);
	WriteSamples(indices, count, values);
}

// Takes count samples of m_nNumFloatsPerSample values each, and records no undo. If an index
// occurs twice, the later values win.
void CMapTerrainLayerPaintable::WriteSamples(const int* indices, int count, const float* values)
{
	const int n = m_nNumFloatsPerSample;
	for (int k = 0; k < count; ++k)
		m_Blocks.WriteSample(indices[k], values + int64(k) * n);
	SetNeedsUpdate(true);
}

void CMapTerrainLayerPaintable::SetValuesAtPositions(const Vec3D<float>* points, int count, int space,
	const float* values, int valueCount)
{
	// The value count must match the points exactly, because the write below reads a full sample
	// for each point.
	if (count <= 0 || int64(valueCount) != int64(count) * m_nNumFloatsPerSample)
		return;
	// Filled and used only for space 1, where the points are brought into the layer's own space
	// first.
	matrix3x4_t inverse;
	if (space == 1)
		GetInverseLocalMatrix(inverse);
	CUtlVector<int> indices;
	indices.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		Vector p(points[i].x, points[i].y, points[i].z);
		if (space == 1)
			p = Matrix3x4TransformPoint(inverse, p);
		// Height plays no part in the choice of sample. Several points may fall on the same one,
		// and then the last of them wins.
		indices[i] = PositionToSampleIndex(Vec2D<float>(p.x, p.y));
	}
	WriteSamples(indices.Base(), count, values);
}

// Takes the positions in space 1, before the transform changes the local matrix. Position k
// belongs to the values starting at k * m_nNumFloatsPerSample, and the restore relies on that
// pairing.
void CMapTerrainLayerPaintable::CaptureSamplesForTransform(CUtlVector<Vec3D<float>>* positions, CUtlVector<float>* values)
{
	CUtlVector<int> indices;
	GetAllSampleIndices(&indices);
	GetSamplePositions(indices.Base(), indices.Count(), 1, 0.0f, positions);
	values->SetCount(indices.Count() * m_nNumFloatsPerSample);
	GetSampleValues(indices.Base(), indices.Count(), values->Base(), values->Count());
}

// Call it once the new transform is in place: the inverse of the new local matrix then maps the
// captured positions to the samples now lying there. Samples that no position hits keep their
// present values.
void CMapTerrainLayerPaintable::RestoreSamplesAfterTransform(const CUtlVector<Vec3D<float>>* positions,
	const CUtlVector<float>* values)
{
	SetValuesAtPositions(positions->Base(), positions->Count(), 1, values->Base(), values->Count());
}

// Undo -----------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::RecordBlockUndo(const int* indices, int count)
{
	CMapDoc* doc = GetMapDoc();
	CHistory* history = doc ? doc->GetActiveHistoryForDocument() : nullptr;
	// A history that would not keep the record would leave it to nobody.
	if (!history || !history->IsRecording() || history->GetPauseFlag() != 0)
		return;
	CUtlVector<int32> blocks;
	// Undo works in whole blocks, so a stroke over many samples needs just one record for each
	// block it touches.
	m_Blocks.CollectBlocks(indices, count, &blocks);
	for (int32 block : blocks)
	{
		// The record keeps its block number in 16 bits, which holds numbers up to 65535.
		CDataBlockUndoable* record = new CDataBlockUndoable(this, uint16(block));
		history->MarkModified(record, 1);
		// The history keeps a record only when its current group takes it; one it turned away belongs to nobody.
		const int groups = history->GetGroupCount();
		// A record that was taken is the last one in the newest group, so comparing that one
		// pointer tells whether the history owns it or it must be deleted here.
		const CUndoGroup* group = groups > 0 ? history->GetGroup(groups - 1) : nullptr;
		const int records = group ? group->GetRecordCount() : 0;
		if (!records || group->GetRecord(records - 1).m_pObject != record)
			delete record;
	}
}

IUndoable* CDataBlockUndoable::CreateUndoCopy()
{
	// A null layer is what marks an object as a snapshot; RestoreFromUndoCopy picks its direction
	// by that pointer.
	CDataBlockUndoable* copy = new CDataBlockUndoable(nullptr, 0);
	copy->RestoreFromUndoCopy(this);
	return copy;
}

// Works in three directions: a live record takes values from a snapshot, a snapshot reads the
// block of a live record, and a snapshot copies another snapshot. Two live records do nothing.
void CDataBlockUndoable::RestoreFromUndoCopy(IUndoable* copy)
{
	CDataBlockUndoable* other = static_cast<CDataBlockUndoable*>(copy);
	if (!other || other == this)
		return;
	if (m_pLayer)
	{
		// A live record takes a snapshot's values back into its block.
		if (other->m_pLayer)
			return;
		CPaintableBlockGrid& blocks = m_pLayer->GetBlocks();
		// The grid may have changed since the snapshot. A block number past the end, or a
		// different number of values, makes the restore a no-op instead of corrupting the block.
		if (m_nBlock >= blocks.GetBlockCount())
			return;
		PaintableDataBlock_t& block = blocks.GetBlock(m_nBlock);
		if (other->m_SavedValues.Count() != block.m_Values.Count())
			return;
		block.m_Values = other->m_SavedValues;
		// The snapshot does not know which samples differ, so the whole block is reported as
		// changed.
		block.MarkWholeDirty();
		return;
	}
	m_nBlock = other->m_nBlock;
	if (other->m_pLayer)
	{
		const CPaintableBlockGrid& blocks = other->m_pLayer->GetBlocks();
		// If the block is gone, a fresh snapshot stays empty, and the count check above then
		// refuses it for a block that holds values.
		if (other->m_nBlock < blocks.GetBlockCount())
			m_SavedValues = blocks.GetBlock(other->m_nBlock).m_Values;
		return;
	}
	m_SavedValues = other->m_SavedValues;
}

void CDataBlockUndoable::ReleaseUndoRef()
{
	// Unless the flag is set the record deletes itself, so the caller must not touch it
	// afterwards.
	if (!m_bHeldAsSnapshot)
		delete this;
}

void CDataBlockUndoable::MarkUndoableModified()
{
	// Snapshots have no layer to notify. For a live record this completes a restore, which by
	// itself only marks the block dirty: the layer still has to be told to update.
	if (!m_pLayer)
		return;
	m_pLayer->SetNeedsUpdate(true);
	if (CMapDoc* doc = m_pLayer->GetMapDoc())
		doc->MarkModified();
}

// Update ---------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* /*sourceRecords*/, CUtlVector<TerrainRegion_t>* outRegions)
{
	// Cleared before the early return, so an empty layer reports no regions rather than leftovers
	// from the caller.
	outRegions->RemoveAll();
	m_UpdateBoxes.RemoveAll();
	const int width = GetNumSamplePointsX();
	const int height = GetNumSamplePointsY();
	if (width <= 0 || height <= 0 || !m_Blocks.HasSamples())
		return;
	Vector mins, maxs;
	GetLayerBox(&mins, &maxs);
	// World extent of one sample along x; the dirty boxes are counted in samples and scaled by
	// this.
	const float sx = GetSize().x / float(width);
	const float sy = GetSize().y / float(height);
	const int blocksX = m_Blocks.GetBlocksX();
	int dirtyBlocks = 0;
	for (int32 b = 0; b < m_Blocks.GetBlockCount(); ++b)
	{
		PaintableDataBlock_t& block = m_Blocks.GetBlock(b);
		if (!block.IsDirty())
			continue;
		++dirtyBlocks;
		// Blocks are numbered along x first. With four blocks in a row, block 6 is column 2 of row
		// 1, so it starts 2 * kPaintableBlockSide samples from the minimum x.
		const float ox = mins.x + float((b % blocksX) * kPaintableBlockSide) * sx;
		const float oy = mins.y + float((b / blocksX) * kPaintableBlockSide) * sy;
		TerrainRegion_t region;
		region.m_vMins = Vector(ox + float(block.m_nDirtyMinX) * sx, oy + float(block.m_nDirtyMinY) * sy, mins.z);
		// The dirty maximum is inclusive, and the added 1 reaches the far edge of that sample.
		// Dirty columns 3 to 5 at 2 units a sample cover offsets 6 to 12.
		region.m_vMaxs = Vector(ox + float(block.m_nDirtyMaxX + 1) * sx, oy + float(block.m_nDirtyMaxY + 1) * sy, maxs.z);
		// Cleaned only after its bounds were read. Without this the same box would be reported
		// again on the next update.
		block.MarkClean();
		outRegions->AddToTail(region);
		if (m_bDrawUpdateBoxes)
			m_UpdateBoxes.AddToTail(region);
		m_bVisualizationDirty = true;
		MarkRenderDirty(1);
	}
	// When all blocks changed, one region for the entire layer replaces the list. The boxes kept
	// for drawing still show the separate blocks.
	if (dirtyBlocks > 0 && dirtyBlocks == m_Blocks.GetBlockCount())
	{
		outRegions->RemoveAll();
		TerrainRegion_t whole;
		whole.m_vMins = mins;
		whole.m_vMaxs = maxs;
		outRegions->AddToTail(whole);
	}
}

// Map file -------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerPaintable::PreSaveToFile()
{
	CMapTerrainLayer::PreSaveToFile();
	SetValue<int>(kPaintableFloatsKey, m_nNumFloatsPerSample);
	SetValue<int>(kPaintableWidthKey, GetNumSamplePointsX());
	SetValue<int>(kPaintableHeightKey, GetNumSamplePointsY());
	// Removed up front, so that an empty layer or a failed compression cannot leave an older
	// stream beside the new sizes.
	RemoveAttribute(kPaintableValuesKey);
	if (!m_Blocks.HasSamples())
		return;
	CUtlVector<int> indices;
	// PostLoadFromFile must use the same order, otherwise the rows come back swapped top to
	// bottom.
	BuildSampleIndexList(1, &indices);
	const int64 floats = int64(indices.Count()) * m_nNumFloatsPerSample;
	CUtlVector<uint8> packed;
	// The vector counts in int, so a larger total is not even attempted; packed stays empty and
	// the warning below is given.
	if (floats <= int64(INT_MAX))
	{
		CUtlVector<float> values;
		values.SetCount(int(floats));
		GetSampleValues(indices.Base(), indices.Count(), values.Base(), values.Count());
		CompressPaintableSampleStream(values.Base(), floats, &packed);
	}
	if (packed.Count() > 0)
		SetValue<CUtlBinaryBlock>(kPaintableValuesKey, CUtlBinaryBlock(packed.Base(), packed.Count()));
	else
		Log_Warning(GetMapDocLogChannel(), "Paintable layer \"%s\": its samples could not be compressed and are not saved\n",
			GetDisplayName());
}

void CMapTerrainLayerPaintable::PostSaveToFile()
{
	CMapTerrainLayer::PostSaveToFile();
	// The attributes serve the file alone. Once it is written, the blocks are again the single
	// holder of the samples.
	RemovePersistentAttributes();
}

void CMapTerrainLayerPaintable::RemovePersistentAttributes()
{
	RemoveAttribute(kPaintableFloatsKey);
	RemoveAttribute(kPaintableWidthKey);
	RemoveAttribute(kPaintableHeightKey);
	RemoveAttribute(kPaintableValuesKey);
}

void CMapTerrainLayerPaintable::PostLoadFromFile()
{
	CMapTerrainLayer::PostLoadFromFile();
	bool present = false;
	const int floats = ReadIntAttribute(this, kPaintableFloatsKey, &present);
	// Set before the resolution, because both the block layout and the expected stream length
	// depend on it. A missing attribute keeps the current count.
	if (present)
		SetNumFloatsPerSample(floats);
	const int width = ReadIntAttribute(this, kPaintableWidthKey, &present);
	const int height = ReadIntAttribute(this, kPaintableHeightKey, &present);
	// Sizes go through the layer's own bounds (a side beyond the largest grid leaves it empty) before any
	// allocation; the stream must then decode to exactly the grid that resulted.
	SetResolution(width, height);
	const CDmAttribute* stored = CDmElement::FindAttribute(kPaintableValuesKey);
	if (stored && stored->GetType() == AT_VOID && m_Blocks.HasSamples())
	{
		const CUtlBinaryBlock& block = stored->GetValue<CUtlBinaryBlock>();
		const int64 expected = int64(GetNumSamplePointsX()) * int64(GetNumSamplePointsY()) * m_nNumFloatsPerSample;
		// If the bounds altered a stored side, the stream describes another grid and its values
		// would land on the wrong samples, so it is not decoded.
		const bool sameGrid = width == GetNumSamplePointsX() && height == GetNumSamplePointsY();
		CUtlVector<float> values;
		if (sameGrid && DecompressPaintableSampleStream(block.Get(), block.Length(), expected, &values))
		{
			// Done before the values enter the blocks, so a NaN or infinity from the file is not
			// passed on to later readers.
			if (const int64 replaced = ZeroNonFiniteSampleValues(values.Base(), values.Count()))
				Log_Warning(GetMapDocLogChannel(), "Paintable layer \"%s\": \"compressedValues\" holds %lld values that are no finite number; they read as 0\n",
					GetDisplayName(), static_cast<long long>(replaced));
			CUtlVector<int> indices;
			BuildSampleIndexList(1, &indices);
			// Written without undo, since loading is not an edit to be taken back.
			WriteSamples(indices.Base(), indices.Count(), values.Base());
		}
		else
		{
			Log_Warning(GetMapDocLogChannel(), "Paintable layer \"%s\": \"compressedValues\" does not decode to its %d x %d x %d samples; they stay zero\n",
				GetDisplayName(), GetNumSamplePointsX(), GetNumSamplePointsY(), m_nNumFloatsPerSample);
		}
	}
	// Also reached when decoding failed, so the stored copies do not linger in memory or go stale
	// after later edits.
	RemovePersistentAttributes();
}

// Value display --------------------------------------------------------------------------------------------------------

namespace
{
// The debug render mode of the value display.
constexpr int kPaintableValueRenderMode = 14;

// Looked up on each call. The result is null if there is no slot or the slot is still empty, and
// both callers check for that.
IRenderDevice* PaintableDisplayDevice()
{
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	return slot ? static_cast<IRenderDevice*>(*slot) : nullptr;
}

uint8 PaintableColourByte(float v)
{
	// 0.5 gives 127.5 and so 127; negative values and NaN end at 0, values above 1 at 255.
	const float scaled = v * 255.0f;
	return uint8(TerrainTruncToRange(scaled, 255));
}

void AddPaintableQuad(CUtlVector<ToolVertex_t>* vertices, CUtlVector<uint32>* indices, const Vector (&corners)[4],
	const uint8 (&colour)[4])
{
	// Taken before the vertices are added, as the indices are relative to it. The corners must go
	// round the square, because the two triangles share the diagonal from corner 0 to corner 2.
	const uint32 first = uint32(vertices->Count());
	for (const Vector& corner : corners)
	{
		ToolVertex_t& v = (*vertices)[vertices->AddToTail()];
		v = ToolVertex_t{};
		v.m_vPosition = corner;
		v.m_vNormal = Vector(0, 0, 1);
		for (int c = 0; c < 4; ++c)
			v.m_Color[c] = colour[c];
	}
	for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
		indices->AddToTail(first + k);
}

void AddPaintableBox(CUtlVector<ToolVertex_t>* vertices, CUtlVector<uint32>* indices, const Vector& mins,
	const Vector& maxs, const uint8 (&colour)[4])
{
	const uint32 first = uint32(vertices->Count());
	// Four vertices for each of six faces, not shared between faces. The base pointer is fetched
	// after this growth, since growing may move the storage.
	vertices->AddMultipleToTail(24);
	BuildBoxVertices(mins, maxs, colour, vertices->Base() + first);
	for (uint32 face = 0; face < 6; ++face)
	{
		for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
			indices->AddToTail(first + face * 4 + k);
	}
}

// Widens the box to hold the vertices.
void AddToBounds(const CUtlVector<ToolVertex_t>& vertices, Vector* mins, Vector* maxs)
{
	for (const ToolVertex_t& v : vertices)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			(*mins)[axis] = std::min((*mins)[axis], v.m_vPosition[axis]);
			(*maxs)[axis] = std::max((*maxs)[axis], v.m_vPosition[axis]);
		}
	}
}
} // namespace

void CMapTerrainLayerPaintable::ReleaseVisualization()
{
	IRenderDevice* device = PaintableDisplayDevice();
	if (device)
	{
		if (m_hVisualizationVertices != RENDER_BUFFER_HANDLE_INVALID)
			device->ReleaseBuffer(m_hVisualizationVertices);
		if (m_hVisualizationIndices != RENDER_BUFFER_HANDLE_INVALID)
			device->ReleaseBuffer(m_hVisualizationIndices);
	}
	// The handles and counts are reset even without a device, so nothing draws from or releases
	// them again. The dirty flag makes the next update build afresh.
	m_hVisualizationVertices = RENDER_BUFFER_HANDLE_INVALID;
	m_hVisualizationIndices = RENDER_BUFFER_HANDLE_INVALID;
	m_nVisualizationVertexCount = 0;
	m_nVisualizationIndexCount = 0;
	m_bVisualizationDirty = true;
}

void CMapTerrainLayerPaintable::UpdateVisualizationRenderData()
{
	if (!m_bDrawValues)
	{
		ReleaseVisualization();
		return;
	}
	if (!m_bVisualizationDirty)
		return;
	ReleaseVisualization();
	IRenderDevice* device = PaintableDisplayDevice();
	const int width = GetNumSamplePointsX();
	const int height = GetNumSamplePointsY();
	// The release above left the display dirty, so a missing device is simply tried again at the
	// next Render.
	if (!device || width <= 0 || height <= 0)
		return;
	// Counted from the blocks before anything is built: with one value a sample, a box and a square for each value
	// that is not 0; otherwise a square for every sample.
	const int n = m_nNumFloatsPerSample;
	// A 256 x 256 layer with three values a sample comes to 65536 * 4 = 262144 vertices; with one
	// value, 1000 painted samples come to 28000.
	const int64 vertexCount = n == 1 ? m_Blocks.CountSamplesWithNonZeroFirstValue() * (24 + 4) : int64(width) * height * 4;
	if (vertexCount > kMaxPaintableValueDisplayVertices)
	{
		Log_Warning(GetMapDocLogChannel(), "Paintable layer \"%s\": showing its values would take %lld vertices, more than %lld; they are not drawn\n",
			GetDisplayName(), static_cast<long long>(vertexCount), static_cast<long long>(kMaxPaintableValueDisplayVertices));
		// Cleared although nothing was built, so the warning is not repeated on each Render but
		// waits for the next change.
		m_bVisualizationDirty = false;
		return;
	}

	CUtlVector<int> indices;
	GetAllSampleIndices(&indices);
	CUtlVector<Vec2D<float>> points;
	SampleIndicesToPoints(indices.Base(), indices.Count(), &points);
	// Heights come from the terrain's surface layer, its stored value as it is.
	CUtlVector<float> heights;
	// The heights stay 0 if no usable surface layer is found, which draws the values flat.
	heights.SetCount(points.Count());
	for (float& h : heights)
		h = 0.0f;
	CMapNode* terrain = FindOutermostTerrain(this);
	CMapTerrainElement* surface = terrain ? static_cast<CMapTerrain*>(terrain)->GetSurfaceLayerElement(nullptr) : nullptr;
	if (surface && surface->IsKindOfMapClass("CMapTerrainLayer"))
	{
		CMapTerrainLayer* layer = static_cast<CMapTerrainLayer*>(surface);
		const int f = layer->GetFloatsPerSample();
		CUtlVector<float> values;
		values.SetCount(points.Count() * f);
		layer->SampleAtPoints(points.Base(), points.Count(), values.Base(), values.Count());
		// A surface sample may hold several floats; the first is taken as the height.
		for (int i = 0; i < points.Count(); ++i)
			heights[i] = values[i * f];
	}
	const float spacing = GetSize().x / float(width > 1 ? width : 1);
	// Half the side of a square, leaving a gap of one unit between neighbours: a spacing of 16
	// gives 7.5. At a spacing of 1 or less it is 0, not negative.
	const float d = (spacing - 1.0f) * 0.5f > 0.0f ? (spacing - 1.0f) * 0.5f : 0.0f;

	CUtlVector<float> values;
	values.SetCount(indices.Count() * n);
	GetSampleValues(indices.Base(), indices.Count(), values.Base(), values.Count());
	CUtlVector<ToolVertex_t> boxVertices, squareVertices;
	CUtlVector<uint32> boxIndices, squareIndices;
	for (int i = 0; i < indices.Count(); ++i)
	{
		const float* v = values.Base() + i * n;
		const Vector centre(points[i].x, points[i].y, heights[i]);
		uint8 squareColour[4] = {0, 0, 255, 255};
		if (n == 1)
		{
			// Must skip the same samples as CountSamplesWithNonZeroFirstValue, or the vertex limit
			// would be checked against a wrong number.
			if (v[0] == 0.0f)
				continue;
			const float t = v[0] > 1.0f ? 1.0f : (v[0] > 0.0f ? v[0] : 0.0f);
			// Runs from black through red to yellow: 0.25 gives red 128 and green 0, 0.5 gives red
			// 255 and green 0, 0.75 gives red 255 and green 128. Negative values have t = 0, a
			// black box of no size.
			const uint8 boxColour[4] = {uint8(TerrainTruncToRange(t * 512.0f, 255)),
				uint8(TerrainTruncToRange((t - 0.5f) * 512.0f, 255)), 0, 255};
			const Vector half(t * d, t * d, t * d);
			AddPaintableBox(&boxVertices, &boxIndices, centre - half, centre + half, boxColour);
		}
		else if (n == 3)
		{
			// Three values are shown as red, green and blue. Other counts keep the blue square set
			// above.
			for (int c = 0; c < 3; ++c)
				squareColour[c] = PaintableColourByte(v[c]);
		}
		const Vector square[4] = {centre + Vector(-d, -d, 0), centre + Vector(d, -d, 0), centre + Vector(d, d, 0),
			centre + Vector(-d, d, 0)};
		AddPaintableQuad(&squareVertices, &squareIndices, square, squareColour);
	}
	// Boxes first, squares after.
	const uint32 boxVertexCount = uint32(boxVertices.Count());
	for (const ToolVertex_t& v : squareVertices)
		boxVertices.AddToTail(v);
	// The squares' indices count from 0 in their own list. After 24 box vertices, index 0 must
	// become 24.
	for (uint32 index : squareIndices)
		boxIndices.AddToTail(index + boxVertexCount);
	// Cleared before the empty check, so a layer of zeros is not walked again on each Render.
	m_bVisualizationDirty = false;
	if (boxVertices.Count() == 0)
		return;
	// Starts as an inside-out box, so the first vertex sets both ends.
	m_vVisualizationMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	m_vVisualizationMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	AddToBounds(boxVertices, &m_vVisualizationMins, &m_vVisualizationMaxs);
	m_hVisualizationVertices = device->CreateVertexBuffer("TerrainLayerVisualization", boxVertices.Count(),
		int(sizeof(ToolVertex_t)), nullptr, 0, "TerrainDebug");
	m_hVisualizationIndices = device->CreateIndexBuffer("TerrainLayerVisualization", boxIndices.Count(), "TerrainDebug");
	if (m_hVisualizationVertices == RENDER_BUFFER_HANDLE_INVALID || m_hVisualizationIndices == RENDER_BUFFER_HANDLE_INVALID)
	{
		ReleaseVisualization();
		// ReleaseVisualization has just set the flag again. Clearing it stops a failed creation
		// from being retried on each Render; the next change of values tries anew.
		m_bVisualizationDirty = false;
		return;
	}
	m_nVisualizationVertexCount = boxVertices.Count();
	m_nVisualizationIndexCount = boxIndices.Count();
	CRenderContextPtr context(0, device, nullptr, "CMapTerrainLayerPaintable::UpdateVisualizationRenderData(1147): ");
	if (!context.Get())
		return;
	const uint64 vertexBytes = uint64(boxVertices.Count()) * sizeof(ToolVertex_t);
	if (void* at = context->LockBuffer(m_hVisualizationVertices, 0, vertexBytes))
	{
		memcpy(at, boxVertices.Base(), size_t(vertexBytes));
		context->UnlockBuffer(m_hVisualizationVertices);
	}
	const uint64 indexBytes = uint64(boxIndices.Count()) * sizeof(uint32);
	if (void* at = context->LockBuffer(m_hVisualizationIndices, 0, indexBytes))
	{
		memcpy(at, boxIndices.Base(), size_t(indexBytes));
		context->UnlockBuffer(m_hVisualizationIndices);
	}
	context->Submit();
}

void CMapTerrainLayerPaintable::Render(CToolRenderContext* context)
{
	CMapTerrainLayer::Render(context);
	if (!context)
		return;
	if (m_bDrawValues)
	{
		UpdateVisualizationRenderData();
		// The count is 0 after a failed or empty build, so this one test covers those cases.
		if (m_nVisualizationIndexCount > 0)
		{
			// The values lie in the outermost terrain's local space (the element's own matrix).
			matrix3x4_t local, drawing;
			GetLocalMatrix(local);
			// Applies the layer's matrix first and the context's transform after it.
			// DrawMeshBuffers is given the result directly, whereas the boxes below rely on the
			// pushed transform.
			ConcatMatrices3x4(context->GetTopTransform(), local, drawing);
			const MeshBufferDescription_t buffers{m_hVisualizationVertices, m_hVisualizationIndices,
				m_nVisualizationVertexCount, m_nVisualizationIndexCount};
			const MeshBounds_t bounds{m_vVisualizationMins, m_vVisualizationMaxs};
			context->PushRenderMode(kPaintableValueRenderMode);
			context->DrawMeshBuffers(buffers, nullptr, 0xFFFFFFFFu, bounds, drawing, 0);
			context->PopRenderMode();
		}
	}
	if (m_bDrawUpdateBoxes && m_UpdateBoxes.Count())
	{
		matrix3x4_t local;
		GetLocalMatrix(local);
		context->PushTransformConcat(local);
		context->PushRenderMode(19);
		context->SetColor(255u | (64u << 8) | (64u << 16) | (64u << 24));
		for (const TerrainRegion_t& box : m_UpdateBoxes)
			context->DrawBox(box.m_vMins, box.m_vMaxs);
		// Mode and transform are popped in the reverse of the order they were pushed, leaving the
		// context as it was for whatever is drawn next.
		context->PopRenderMode();
		context->PopTransform();
	}
}
