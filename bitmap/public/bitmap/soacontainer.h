// A structure-of-arrays container: up to 32 named attributes over a grid of columns x rows x slices, each attribute
// one planar array (rows padded to four columns) or one constant value.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>

class CCallQueue;

enum SOAAttributeType : int32
{
	ATTRDATATYPE_NONE = -1,
	ATTRDATATYPE_FLOAT = 0,	  // 4 bytes: the only type fill, sampling and the box filter touch
	ATTRDATATYPE_VECTOR = 1,  // 12 bytes
	ATTRDATATYPE_INT = 2,	  // 4 bytes
	ATTRDATATYPE_INT64 = 3,	  // 8 bytes
	ATTRDATATYPE_POINTER = 4, // 8 bytes
	ATTRDATATYPE_UINT8 = 5,	  // 1 byte
	ATTRDATATYPE_BYTE = 6,	  // 1 byte
	ATTRDATATYPE_COUNT = 7,
};

constexpr int MAX_SOA_FIELDS = 32;

int SOAAttributeTypeSize(SOAAttributeType type);

class CSOAContainer;

struct CSOAAttrIterator
{
	const CSOAContainer* m_pContainer;
	int m_nAttribute; // -1: past the end
	bool IsValid() const { return m_nAttribute >= 0; }
	void Next();
};

class CSOAContainer
{
public:
	CSOAContainer();
	~CSOAContainer();
	CSOAContainer(const CSOAContainer&) = delete;
	CSOAContainer& operator=(const CSOAContainer&) = delete;

	void SetAttributeType(int nAttr, SOAAttributeType type, bool bPerElement = true);
	SOAAttributeType GetAttributeType(int nAttr) const { return m_nDataType[nAttr]; }
	void SetAttributeName(int nAttr, const char* pName) { m_Names[nAttr].Set(pName); }
	const char* GetAttributeName(int nAttr) const { return m_Names[nAttr].Get(); }
	bool IsPerElement(int nAttr) const { return (m_nFieldPresentMask & (1u << nAttr)) != 0; }
	uint32 GetPerElementMask() const { return m_nFieldPresentMask; }

	// Storage for every defined attribute; earlier storage must have been freed.
	void AllocateData(int nCols, int nRows, int nSlices);
	bool HasAllocatedMemory() const { return m_pDataMemory != nullptr || m_pConstantDataMemory != nullptr; }

	int NumCols() const { return m_nColumns; }
	int NumRows() const { return m_nRows; }
	int NumSlices() const { return m_nSlices; }
	int PaddedCols() const { return m_nPaddedColumns; }
	bool IsThreaded() const { return m_bThreadMode; }

	int64 ColumnStride(int nAttr) const { return m_nStrideInBytes[nAttr]; }
	int64 RowStride(int nAttr) const { return m_nRowStrideInBytes[nAttr]; }
	int64 SliceStride(int nAttr) const { return m_nSliceStrideInBytes[nAttr]; }
	void* AttrBase(int nAttr) { return m_pAttributePtrs[nAttr]; }
	const void* AttrBase(int nAttr) const { return m_pAttributePtrs[nAttr]; }

	template <typename T>
	T* ElementPointer(int nAttr, int x = 0, int y = 0, int z = 0)
	{
		return reinterpret_cast<T*>(static_cast<uint8*>(m_pAttributePtrs[nAttr]) + x * m_nStrideInBytes[nAttr] +
									y * m_nRowStrideInBytes[nAttr] + z * m_nSliceStrideInBytes[nAttr]);
	}
	template <typename T>
	const T* ConstElementPointer(int nAttr, int x = 0, int y = 0, int z = 0) const
	{
		return reinterpret_cast<const T*>(static_cast<const uint8*>(m_pAttributePtrs[nAttr]) +
										  x * m_nStrideInBytes[nAttr] + y * m_nRowStrideInBytes[nAttr] +
										  z * m_nSliceStrideInBytes[nAttr]);
	}
	template <typename T>
	T* RowPtr(int nAttr, int y, int z = 0)
	{
		return ElementPointer<T>(nAttr, 0, y, z);
	}
	template <typename T>
	const T* ConstRowPtr(int nAttr, int y, int z = 0) const
	{
		return ConstElementPointer<T>(nAttr, 0, y, z);
	}

	void FillAttr(int nAttr, float flValue);
	float SampleAttrBilinear(int nAttr, float x, float y, bool bClamp) const;
	void CopyAttrFrom(const CSOAContainer& input, int nAttr, int nInputAttr = -1);
	void CopyRegionFrom(const CSOAContainer& input, int nMinX, int nMaxX, int nMinY, int nMaxY, int nMinZ, int nMaxZ,
		int nDestX, int nDestY, int nDestZ);
	void Crop(int x, int y, int z, int nCols, int nRows, int nSlices);
	void CopyAttributeDefinitions(const CSOAContainer& input);
	CSOAAttrIterator BeginAttrs() const;
	// This container is the destination, sized by the caller at half the input. With a queue the jobs are added to
	// it and run when the caller runs the queue; without one they run here before returning.
	void QuarterSizeAttrWithBoxFilter(const CSOAContainer* pInput, int nInputAttr, int nDestAttr, CCallQueue* pQueue);

	void Purge();
	void PurgeData();
	void FreeMemory();

protected:
	void QuarterSizeRows(const CSOAContainer* pInput, int nInputAttr, int nDestAttr, int nFirstRow, int nEndRow);
	void MoveContentsTo(CSOAContainer& target);

	int m_nColumns = 0;
	int m_nRows = 0;
	int m_nSlices = 0;
	int m_nPaddedColumns = 0;
	int m_nNumQuadsPerRow = 0;
	uint8* m_pDataMemory = nullptr;
	void* m_pAttributePtrs[MAX_SOA_FIELDS];
	SOAAttributeType m_nDataType[MAX_SOA_FIELDS];
	int64 m_nStrideInBytes[MAX_SOA_FIELDS];
	int64 m_nRowStrideInBytes[MAX_SOA_FIELDS];
	int64 m_nSliceStrideInBytes[MAX_SOA_FIELDS];
	CBufferString m_Names[MAX_SOA_FIELDS];
	uint32 m_nFieldPresentMask = 0;
	uint8* m_pConstantDataMemory = nullptr;
	void* m_pSeparateDataMemory[MAX_SOA_FIELDS];
	bool m_bThreadMode = false;
	bool m_bExternalMemory[MAX_SOA_FIELDS];
};
