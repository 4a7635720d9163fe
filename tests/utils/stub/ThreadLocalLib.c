/* A library with 8 bytes of thread-local storage for DynamicLibTest. Built as position-independent code, its TLS
   is reached through __tls_get_addr, so glibc mallocs each thread's block on that thread's first access. */
__attribute__((visibility("default"))) long* threadLocalValue(void)
{
	static __thread long value;
	return &value;
}
