/*
 * Converts records between byte orders by following datamap_t descriptions, and keeps a registry
 * that finds such descriptions by class name. The registry and the swapper are independent: a
 * caller may look a map up and then pass it to SwapFieldsToTargetEndian, which copies the records
 * and swaps them in place at the destination. The registry is guarded by a mutex and stores map
 * pointers, so registered maps must stay alive.
 */
#include <plinth0/byteswap.h>

#include <map>
#include <mutex>
#include <string>

namespace
{
struct CDataMapRegistry
{
	std::mutex m_Mutex;
	std::map<std::string, const datamap_t*> m_Maps;
};

CDataMapRegistry& Registry()
{
	static CDataMapRegistry* s_pRegistry = new CDataMapRegistry; // filled from static initialisers of any module
	return *s_pRegistry;
}
} // namespace

int DataMapFieldWidth(fieldtype_t type)
{
	switch (type)
	{
	case FIELD_CHARACTER:
		return 1;
	case FIELD_SHORT:
		return 2;
	case FIELD_INTEGER:
	case FIELD_FLOAT:
		return 4;
	case FIELD_INTEGER64:
		return 8;
	// Zero marks types with no fixed width here; SwapFields then leaves their bytes alone.
	default:
		return 0;
	}
}

void RegisterDataMap(const datamap_t* pMap)
{
	if (!pMap || !pMap->dataClassName)
		return;
	CDataMapRegistry& r = Registry();
	std::lock_guard<std::mutex> lock(r.m_Mutex);
	// A later map with the same name replaces the earlier one.
	r.m_Maps[pMap->dataClassName] = pMap;
}

const datamap_t* FindDataMapByName(const char* recordName)
{
	if (!recordName)
		return nullptr;
	CDataMapRegistry& r = Registry();
	std::lock_guard<std::mutex> lock(r.m_Mutex);
	auto it = r.m_Maps.find(recordName);
	return it == r.m_Maps.end() ? nullptr : it->second;
}

void CByteswap::SwapValue(void* p, int width)
{
	switch (width)
	{
	case 2:
	{
		uint16 v;
		// Going through memcpy lets fields sit at unaligned addresses.
		std::memcpy(&v, p, 2);
		v = __builtin_bswap16(v);
		std::memcpy(p, &v, 2);
		break;
	}
	case 4:
	{
		uint32 v;
		std::memcpy(&v, p, 4);
		v = __builtin_bswap32(v);
		std::memcpy(p, &v, 4);
		break;
	}
	case 8:
	{
		uint64 v;
		std::memcpy(&v, p, 8);
		v = __builtin_bswap64(v);
		std::memcpy(p, &v, 8);
		break;
	}
	default:
		break;
	}
}

// Walks the map and its base maps, all with offsets from the same record start. fieldSize is an
// element count: three 4-byte integers at offset 8 are swapped at 8, 12 and 16.
void CByteswap::SwapFields(const datamap_t* pMap, unsigned char* record)
{
	for (; pMap; pMap = pMap->baseMap)
	{
		for (int i = 0; i < pMap->dataNumFields; ++i)
		{
			const typedescription_t& field = pMap->dataDesc[i];
			unsigned char* p = record + field.fieldOffset;
			if (field.fieldType == FIELD_EMBEDDED)
			{
				if (!field.td)
					continue;
				const int stride = field.td->dataSizeInBytes;
				// An embedded array is swapped element by element, each as a record of its own.
				for (int k = 0; k < field.fieldSize; ++k)
					SwapFields(field.td, p + k * stride);
				continue;
			}
			const int width = DataMapFieldWidth(field.fieldType);
			if (width < 2)
				continue;
			for (int k = 0; k < field.fieldSize; ++k)
				SwapValue(p + k * width, width);
		}
	}
}

void CByteswap::SwapFieldsToTargetEndian(const datamap_t* pMap, void* dst, const void* src, int count)
{
	if (!pMap || !dst || count <= 0)
		return;
	const size_t size = static_cast<size_t>(pMap->dataSizeInBytes);
	unsigned char* out = static_cast<unsigned char*>(dst);
	// A null src means the records are already in dst. The copy happens even when no swap is
	// wanted.
	if (src && src != dst)
		std::memmove(out, src, size * static_cast<size_t>(count));
	if (!m_bSwapBytes)
		return;
	for (int i = 0; i < count; ++i)
		SwapFields(pMap, out + size * static_cast<size_t>(i));
}
