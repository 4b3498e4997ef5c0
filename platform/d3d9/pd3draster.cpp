#include "platform/d3d9/pd3dint.h"

// The rasterizer's entry: a draw has passed every check of the device (streams, indices and ranges lie
// inside their buffers, the depth surface fits the target) and the device is not lost. Vertex processing
// and rasterization come with the rasterizer; until then nothing is written.
void Pd3dRasterize(CPd3dDevice *device, const Pd3dDraw &draw) {}
