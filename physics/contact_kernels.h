// The geometry under the game's own contacts: one simple solid (a tyre torus
// or a collision sphere) against one triangle, answered with a point, a
// normal (from the triangle toward the solid: the way the solid must move to
// get free) and a depth (> 0 means penetration).  The kernels know nothing of
// the terrain, the bodies or ODE; they allocate nothing.
//
// A triangle is nine floats, corners V0, V1, V2; its normal (V1-V0)x(V2-V0)
// points up for terrain triangles.  A torus is its centre W, unit axle A,
// major radius R and section radius r.
//
// Degenerate input (a zero-area triangle, a zero axle, an axle parallel to
// the triangle's normal, points on the axle) still gives finite results
// wherever the input itself is finite.
#pragma once

// The point of the circle (centre w, axis n, radius R) nearest to p; for p
// on the axis a fixed direction across the axis is chosen.
void nearest_point_on_circle(float out[3], const float w[3], const float n[3], float radius, const float p[3]);
// Distance of p from the plane through a normal to n: |(p-a).n| / |n|.
float axis_distance(const float a[3], const float n[3], const float p[3]);
// Where the line l + t d meets the plane through q normal to m: 1 and the
// point, or 0 and l when d.m is 0.
int intersect_line_plane(float out[3], const float l[3], const float d[3], const float q[3], const float m[3]);
// Tyre torus against a triangle: the depth (<= 0 no contact); point and
// normal are always written.
float torus_triangle_contact(float point[3], float normal[3], const float w[3], const float a[3], float radius,
                             float section, const float tri[9]);
// The same without the edge and corner search: 0 where that would be needed,
// and then point and normal are left unwritten.
float torus_triangle_contact_quick(float point[3], float normal[3], const float w[3], const float a[3], float radius,
                                   float section, const float tri[9]);
// Whether p lies in the triangle's vertical prism (over or under it), by the
// same test the kernels use for a sunk wheel.
bool point_in_triangle_prism(const float tri[9], const float p[3]);
// How close the tyre's centre circle comes to the triangle's edges and the
// wheel disc to its corners: the smallest distance, with its point and
// normal.  n is the triangle's (unnormalised) normal.
float torus_triangle_edges(float point[3], float normal[3], const float w[3], const float a[3], float radius,
                           float section, const float tri[9], const float n[3]);
// Sphere (centre p, radius r) against a triangle: the depth.  For a centre
// more than r below the plane inside the triangle's vertical prism the depth
// (> 2r) comes with the face normal and the point p - r n.
float sphere_triangle_contact(float point[3], float normal[3], const float p[3], float radius, const float tri[9]);
