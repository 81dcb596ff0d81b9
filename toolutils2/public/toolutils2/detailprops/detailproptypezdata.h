// The detail-prop type file manager: one CDetailPropType per member of the root table of
// "scripts/detail_prop_types.zdata", found by the names materials give (in any letter case) and rebuilt whenever
// the file is reloaded. Records live until the next rebuild.
#pragma once

#include <keyvalues3/typesafezdatafilemanager.h>
#include <toolutils2/detailprops/detailproptype.h>

inline constexpr const char* kDetailPropTypesFileName = "scripts/detail_prop_types.zdata";

// A new type made through the schema system's description of CDetailPropType (or of the named class, which must be
// a CDetailPropType); null when there is none or its flags forbid making one.
CDetailPropType* CreateDetailPropTypeFromSchema(const char* className = nullptr);

class CDetailPropTypeZData final : public CBaseTypesafeZDataFileManager<CDetailPropType>
{
public:
	explicit CDetailPropTypeZData(IResourceHandleService* service) : CBaseTypesafeZDataFileManager(service) {}

protected:
	// A member that loads with any transfer report is left out after the warning "LoadKV3Object error: %s\n"; a
	// null member gives no record and no warning.
	CDetailPropType* LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info) override;

private:
	// The path of the managed file whose root holds value under name; the type file's path when none does.
	const char* FindFileOfMember(const char* name, const KeyValues3& value) const;
};

// The process-wide handle of the type file, declared at start-up with the module's resource manifests. It is
// filled only by a host that loads that manifest (which takes the handle's reference); null until then.
struct DetailPropTypesManifestEntry_t
{
	const char* m_pszName = kDetailPropTypesFileName;
	ResourceHandle_t m_hHandle = nullptr;
};
DetailPropTypesManifestEntry_t& DetailPropTypesManifestEntry();
