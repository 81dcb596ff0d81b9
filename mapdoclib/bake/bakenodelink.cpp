// Taking a descriptor pulls in the file that holds the class's element factory and registration.
#include <mapdoclib/bake/bakenodelink.h>

#include <mapdoclib/bake/bakeresourcehelper.h>
#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/bake/calderaudioprobevolumes.h>
#include <mapdoclib/bake/mapnavdata.h>
#include <mapdoclib/bake/mapnavlink.h>

void LinkBakeNodeClasses()
{
	CCalderAudioProbeNode::GetClassInfo();
	CCalderAudioData::GetClassInfo();
	CCalderAudioImportedProbeBoxNode::GetClassInfo();
	CCalderAudioImportedProbeNode::GetClassInfo();
	CCalderAudioProbeGenerationVolume::GetClassInfo();
	CCalderAudioProbeExclusionVolume::GetClassInfo();
	CMapNavData::GetClassInfo();
	CMapNavLink::GetClassInfo();
	CMapNavLinkLocator::GetClassInfo();
	CBakeResourceHelper::RegisterHelperKind();
}
