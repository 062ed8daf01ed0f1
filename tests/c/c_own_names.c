/* An application that defines functions under names the library also
   exports, as any program may: the library's results stay its own, because
   its calls to its own functions do not leave it. */
#include <mivo.h>
#include <stdio.h>

static int calls;

float ATAN2(float a, float b)
{
    (void)a;
    (void)b;
    ++calls;
    return 0.0f;
}

float SQRT(float x)
{
    (void)x;
    ++calls;
    return 0.0f;
}

float dot(void* a, void* b)
{
    (void)a;
    (void)b;
    ++calls;
    return 0.0f;
}

static int near(const float* got, const float* want, int n)
{
    int k;
    for (k = 0; k < n; ++k) {
        const float d = got[k] - want[k];
        if (d > 1e-3f || d < -1e-3f) {
            fprintf(stderr, "element %d: %g, not %g\n", k, (double)got[k], (double)want[k]);
            return 0;
        }
    }
    return 1;
}

int main(void)
{
    const float pose[6] = {100.0f, -20.0f, 300.0f, 0.3f, 0.5f, -0.7f};
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    float m[12], back[6], inv[6], prod[6];
    if (mivo_XyzoatToMatrix(pose, m) != 0 || mivo_MatrixToXyzoat(m, back) != 0)
        return 1;
    if (!near(back, pose, 6))
        return 2;
    if (mivo_InverseXyzoat(pose, inv) != 0 || mivo_MultiplyXyzoat(pose, inv, prod) != 0)
        return 3;
    if (!near(prod, zero, 6))
        return 4;
    if (calls != 0) {
        fprintf(stderr, "the library called the application's functions %d times\n", calls);
        return 5;
    }
    /* The application's own calls still reach its own definitions. */
    if (ATAN2(1.0f, 1.0f) != 0.0f || calls != 1)
        return 6;
    return 0;
}
