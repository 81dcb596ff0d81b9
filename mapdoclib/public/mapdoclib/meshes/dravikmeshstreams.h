// Stream operations of a polygon mesh's data arrays that the editor mesh needs beyond the core's own: subdivision
// descriptors and their sample blocks, stream removal and layout rebuilding, subdivision bindings.
#pragma once

#include <meshutils/polygonmeshstreams.h>

// Adds a descriptor to the subdivision descriptors of a face-vertex array; the none id when the slot is taken.
PolygonMeshStreamId_t AddSubdivisionStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t* pOutId,
                                           int nDataType, const char* pszName, int nSemanticIndex,
                                           int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue,
                                           int nSubdivisionStandardIndex);
// Switches the per-record sample blocks of a subdivision stream on or off.
bool EnableSubdivisionSamples(CPolygonMeshComponentData& data, PolygonMeshStreamId_t subdivisionStream, bool bEnable);
// Gives every in-use stream of the array the binding {kind 0, no bound stream}.
void ClearSubdivisionBindings(CPolygonMeshComponentData& data);

// The in-use stream of that semantic index and name (case-blind), types 0-4 outer, slots 0-5 inner; none when
// absent, when the name is empty or the semantic index negative.
PolygonMeshStreamId_t FindDataStream(const CPolygonMeshComponentData& data, const char* pszName, int nSemanticIndex);
PolygonMeshStreamId_t FindSubdivisionStream(const CPolygonMeshComponentData& data, const char* pszName,
                                            int nSemanticIndex);
// Removes a stream: its descriptor goes back to a free slot's, standard ids naming it are cleared, the packed layout
// is rebuilt, its values freed and both change counters raised.
void RemoveDataStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id);
// Removes the stream a standard attribute names; nothing when it names none.
void RemoveStandardStream(CPolygonMeshComponentData& data, int nStandardAttribute);
// Removes a subdivision descriptor of a face-vertex array and switches its sample blocks off.
void RemoveSubdivisionStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id);
// Packed offsets in type-then-slot order; streams not in use get none.
void RebuildPackedLayout(CPolygonMeshComponentData& data);
void RebuildSubdivisionLayout(CPolygonMeshComponentData& data);
