// The passes of the double-precision RotD with the processor's fused multiply-add. Built with -mfma
// and called only where the processor has it; the same bits as the plain build.
#include "angle_steps.h"

namespace precise {

AnglePass FusedAnglePass() { return {PointsOf, ScreenOf}; }

}  // namespace precise
