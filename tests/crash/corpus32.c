/* Compiled to 32-bit code at test time: loops, branches, a switch, 64-bit and floating-point
   arithmetic, string-like copies, calls through pointers. No headers, so any multilib-free gcc
   can compile it. */
typedef unsigned int u32;
typedef unsigned long long u64;

struct node {
    struct node* next;
    int value;
    double weight;
};

int sum(const int* a, int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += a[i] * 3 - (a[i] >> 2);
    return s;
}

u64 mix(u64 x, u32 y) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    return x / (y | 1) + x % 7;
}

double blend(const double* v, int n, double t) {
    double acc = 0;
    for (int i = 0; i < n; i++) acc = acc * t + v[i] / (1.0 + i);
    return acc > 1e6 ? 1e6 : acc;
}

float scale(float a, float b) {
    return a * b - (float)(int)a;
}

int classify(int c) {
    switch (c) {
    case 0: return 10;
    case 1: return 22;
    case 2: return -3;
    case 3: return 47;
    case 4: return 5;
    case 5: return 61;
    case 7: return 9;
    default: return c * 2;
    }
}

void copy(char* d, const char* s, int n) {
    while (n--) *d++ = *s++;
}

int walk(struct node* n, int (*f)(int)) {
    int total = 0;
    for (; n; n = n->next) total += f(n->value) + (int)n->weight;
    return total;
}

static short table[256];

int lookup(unsigned char c, short k) {
    table[c] = (short)(table[c] + k);
    return table[c] * k;
}

long long divide(long long a, long long b) {
    return b ? a / b : -1;
}
