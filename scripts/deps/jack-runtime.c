// The JACK client calls of PortAudio's JACK host API, resolved from libjack.so.0 when the program
// first needs them instead of at load time. The portable player links this in place of libjack: a
// machine without JACK then runs it (the host API finds no server and steps aside) rather than
// refusing to start. Every definition below must match its declaration in <jack/jack.h>; the
// compiler checks that.
//
// Resolution happens once, under pthread_once, so the process callback's calls from JACK's thread
// only read the finished table. Without the library every call fails the way a JACK client fails
// without a server: jack_client_open returns null with JackFailure, and the rest return 0 or null.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>

// Stands in for libjack by defining the same function names and passing each call on through a
// table of function pointers. This list drives the table: one expansion declares a pointer per
// name, another looks each name up in the library. Each public function first makes sure the
// lookup has run, then either calls through its pointer or returns a fixed failure value. A new
// call needs an entry here as well as a definition below; a definition without an entry does not
// compile, because the table has no such member.
#define JACK_CALLS(X)                                                                                        \
    X(jack_activate)                                                                                         \
    X(jack_client_close)                                                                                     \
    X(jack_client_name_size)                                                                                 \
    X(jack_client_open)                                                                                      \
    X(jack_connect)                                                                                          \
    X(jack_deactivate)                                                                                       \
    X(jack_frame_time)                                                                                       \
    X(jack_get_buffer_size)                                                                                  \
    X(jack_get_client_name)                                                                                  \
    X(jack_get_ports)                                                                                        \
    X(jack_get_sample_rate)                                                                                  \
    X(jack_on_shutdown)                                                                                      \
    X(jack_port_by_name)                                                                                     \
    X(jack_port_connected)                                                                                   \
    X(jack_port_disconnect)                                                                                  \
    X(jack_port_get_buffer)                                                                                  \
    X(jack_port_get_latency)                                                                                 \
    X(jack_port_name)                                                                                        \
    X(jack_port_name_size)                                                                                   \
    X(jack_port_register)                                                                                    \
    X(jack_port_unregister)                                                                                  \
    X(jack_set_error_function)                                                                               \
    X(jack_set_info_function)                                                                                \
    X(jack_set_process_callback)                                                                             \
    X(jack_set_sample_rate_callback)                                                                         \
    X(jack_set_xrun_callback)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define JACK_POINTER(name) __typeof__(&name) name;
// Static storage starts every pointer as null, and null is what marks a call as unavailable. Only
// jack_load writes to the table.
static struct { JACK_CALLS(JACK_POINTER) } jack;
#pragma GCC diagnostic pop

static pthread_once_t jack_once = PTHREAD_ONCE_INIT;

// Runs through pthread_once and so reports nothing itself: a failed load just leaves the table
// null, and it is not tried again in this process. The library handle is never closed, because the
// stored pointers must stay valid until the program ends.
static void jack_load(void) {
    // RTLD_NOW makes a library with unresolvable functions fail here rather than in the middle of
    // a later call. RTLD_LOCAL keeps its symbols out of the global scope, where this program
    // defines the same names.
    void* library = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
// Searching through the library's handle finds its own function, not the one of the same name
// defined below. The write goes through void** because ISO C has no conversion from an object
// pointer to a function pointer. A symbol the library lacks gives null, so only that one call
// becomes unavailable.
#define JACK_RESOLVE(name) *(void**)&jack.name = dlsym(library, #name);
    JACK_CALLS(JACK_RESOLVE)
}

// The order of the two tests matters: pthread_once returns only when jack_load has finished, even
// if another thread started it, so the pointer is not read before it is set.
#define JACK_READY(name) (pthread_once(&jack_once, jack_load) == 0 && jack.name)

// Written out by hand because the forwarding macros cannot pass on a variable argument list.
jack_client_t* jack_client_open(const char* client_name, jack_options_t options, jack_status_t* status, ...) {
    if (!JACK_READY(jack_client_open)) {
        // Callers may pass a null status. Otherwise both bits are set, so the result reads as a
        // general failure caused by the server being out of reach.
        if (status) *status = (jack_status_t)(JackFailure | JackServerFailed);
        return NULL;
    }
    const char* server_name = NULL;
    // The extra argument exists only if the caller set JackServerName; reading it without that
    // option would be undefined behaviour.
    if (options & JackServerName) {
        va_list rest;
        va_start(rest, status);
        server_name = va_arg(rest, const char*);
        va_end(rest);
    }
    // Passing a null server_name when the option is absent does no harm, since C lets a variadic
    // function leave arguments unread.
    return jack.jack_client_open(client_name, options, status, server_name);
}

// Here params and args are whole parenthesised lists, pasted in as they stand. The jack_activate
// line becomes a function whose body returns jack.jack_activate (c) when that pointer is set, and
// -1 otherwise.
#define JACK_FORWARD(type, name, failed, params, args)                                                       \
    type name params {                                                                                       \
        return JACK_READY(name) ? jack.name args : failed;                                                   \
    }
// Calls without a result need their own form, as there is no value to return; when the pointer is
// null the call is silently dropped.
#define JACK_FORWARD_VOID(name, params, args)                                                                \
    void name params {                                                                                       \
        if (JACK_READY(name)) jack.name args;                                                                \
    }

// The third argument is the result when the call is unavailable: -1 where an int reports success
// or failure, 0 for sizes, rates, times and the connected test, and NULL for pointers.
JACK_FORWARD(int, jack_activate, -1, (jack_client_t * c), (c))
JACK_FORWARD(int, jack_client_close, -1, (jack_client_t * c), (c))
JACK_FORWARD(int, jack_client_name_size, 0, (void), ())
JACK_FORWARD(int, jack_connect, -1, (jack_client_t * c, const char* from, const char* to), (c, from, to))
JACK_FORWARD(int, jack_deactivate, -1, (jack_client_t * c), (c))
JACK_FORWARD(jack_nframes_t, jack_frame_time, 0, (const jack_client_t* c), (c))
JACK_FORWARD(jack_nframes_t, jack_get_buffer_size, 0, (jack_client_t * c), (c))
JACK_FORWARD(char*, jack_get_client_name, NULL, (jack_client_t * c), (c))
JACK_FORWARD(const char**, jack_get_ports, NULL,
             (jack_client_t * c, const char* name_pattern, const char* type_pattern, unsigned long flags),
             (c, name_pattern, type_pattern, flags))
JACK_FORWARD(jack_nframes_t, jack_get_sample_rate, 0, (jack_client_t * c), (c))
JACK_FORWARD_VOID(jack_on_shutdown, (jack_client_t * c, JackShutdownCallback callback, void* arg),
                  (c, callback, arg))
JACK_FORWARD(jack_port_t*, jack_port_by_name, NULL, (jack_client_t * c, const char* name), (c, name))
JACK_FORWARD(int, jack_port_connected, 0, (const jack_port_t* p), (p))
JACK_FORWARD(int, jack_port_disconnect, -1, (jack_client_t * c, jack_port_t* p), (c, p))
JACK_FORWARD(void*, jack_port_get_buffer, NULL, (jack_port_t * p, jack_nframes_t frames), (p, frames))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
JACK_FORWARD(jack_nframes_t, jack_port_get_latency, 0, (jack_port_t * p), (p))
#pragma GCC diagnostic pop
JACK_FORWARD(const char*, jack_port_name, NULL, (const jack_port_t* p), (p))
JACK_FORWARD(int, jack_port_name_size, 0, (void), ())
JACK_FORWARD(jack_port_t*, jack_port_register, NULL,
             (jack_client_t * c, const char* name, const char* type, unsigned long flags, unsigned long size),
             (c, name, type, flags, size))
JACK_FORWARD(int, jack_port_unregister, -1, (jack_client_t * c, jack_port_t* p), (c, p))
JACK_FORWARD_VOID(jack_set_error_function, (void (*callback)(const char*)), (callback))
JACK_FORWARD_VOID(jack_set_info_function, (void (*callback)(const char*)), (callback))
JACK_FORWARD(int, jack_set_process_callback, -1, (jack_client_t * c, JackProcessCallback callback, void* arg),
             (c, callback, arg))
JACK_FORWARD(int, jack_set_sample_rate_callback, -1,
             (jack_client_t * c, JackSampleRateCallback callback, void* arg), (c, callback, arg))
JACK_FORWARD(int, jack_set_xrun_callback, -1, (jack_client_t * c, JackXRunCallback callback, void* arg),
             (c, callback, arg))
