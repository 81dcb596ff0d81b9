// Taking a descriptor pulls in the file that holds the class's element factory and registration.
#include <mapdoclib/bake/bakenodelink.h>

#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/bake/calderaudioprobevolumes.h>

void LinkBakeNodeClasses()
{
	CCalderAudioProbeNode::GetClassInfo();
	CCalderAudioData::GetClassInfo();
	CCalderAudioImportedProbeBoxNode::GetClassInfo();
	CCalderAudioImportedProbeNode::GetClassInfo();
	CCalderAudioProbeGenerationVolume::GetClassInfo();
	CCalderAudioProbeExclusionVolume::GetClassInfo();
}
