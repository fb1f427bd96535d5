# 64-bit instruction forms for the length comparison with objdump.
        .intel_syntax noprefix
        .text
forms64:
        endbr64
        push rbp
        push r15
        push 0x12345678
        push -1
        pushfq
        popfq
        pop r12
        mov rbp, rsp
        mov rax, [rip+0x1000]
        mov dword ptr [rip+0x10], 5
        cmp byte ptr [rip+0x10], 5
        lea rdi, [rip+0x100]
        mov r8, [rsp+8]
        mov r9d, [r13+0]
        mov rax, [r12+r13*8-0x10]
        mov rax, [rax+rcx*8+0x1000]
        mov eax, [0x1000]
        movabs rax, 0x1122334455667788
        movabs rax, ds:0x1122334455667788
        mov eax, 0x12345678
        mov rax, -1
        mov sil, 5
        mov r10b, dil
        mov ax, r9w
        movsxd rax, edi
        movsx rax, byte ptr [rsi]
        movzx r8d, word ptr [rsi]
        add rsp, 0x18
        sub rsp, 0x1000
        and rsp, -16
        imul r9, r10, 0x100
        cqo
        cdqe
        cdq
        xchg r8, rax
        lock cmpxchg [rdi], rsi
        lock cmpxchg16b [rdi]
        cmovne r11, [rbx]
        sete r9b
        test r10, r10
        shl r11, 3
        sar rax, cl
        bswap r14
        rep movsq
        rep stosb
        rep stosq
        repne scasb
        syscall
        call rax
        call qword ptr [rax+8]
        call [rip+0x2000]
        jmp r11
        jmp qword ptr [rip+0x2000]
        jmp 1f
1:      jz 1b
        jrcxz 1b
        loop 1b
        call 1b
        ret
        ret 8
        leave
        nop
        nop word ptr cs:[rax+rax+0]
        nop dword ptr [rax+0]
        xchg ax, ax
        .byte 0x66, 0x66, 0x2e, 0x0f, 0x1f, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00
        rdtsc
        rdtscp
        cpuid
        pause
        ud2
        int3
        hlt
        xgetbv
        rdrand rax
        popcnt rax, rdi
        tzcnt eax, edi
        lzcnt rax, [rdi]
        bsf eax, ecx
        rep bsf eax, ecx
        crc32 eax, byte ptr [rdi]
        movbe eax, [rdi]
        # SSE and SSE2
        movaps xmm0, [rsp+0x10]
        movups [rdi], xmm15
        movapd xmm1, xmm2
        movss xmm0, [rip+0x100]
        movsd xmm8, [rax]
        movsd [rsp+8], xmm1
        movd xmm0, eax
        movq xmm0, rax
        movd eax, xmm0
        movq rax, xmm0
        movq xmm0, [rdi]
        movq [rdi], xmm0
        movdqa xmm0, [rip+0x100]
        movdqu [rdi+rcx], xmm3
        movhps xmm0, [rdi]
        movlpd xmm0, [rdi]
        movhlps xmm0, xmm1
        movlhps xmm0, xmm1
        addss xmm0, xmm1
        addsd xmm0, [rip+0x40]
        mulps xmm0, xmm1
        divsd xmm9, xmm10
        sqrtsd xmm0, xmm0
        maxss xmm0, xmm1
        minpd xmm0, xmm1
        andps xmm0, xmm1
        andnpd xmm0, [rdi]
        orps xmm0, xmm1
        xorps xmm0, xmm0
        xorpd xmm1, xmm1
        ucomiss xmm0, xmm1
        comisd xmm0, [rdi]
        cvtsi2sd xmm0, eax
        cvtsi2sd xmm0, rax
        cvtsi2ss xmm0, dword ptr [rdi]
        cvttsd2si eax, xmm0
        cvttss2si rax, xmm0
        cvtsd2ss xmm0, xmm1
        cvtss2sd xmm0, xmm1
        cvtdq2ps xmm0, xmm1
        cvttps2dq xmm0, xmm1
        cvtdq2pd xmm0, xmm1
        cvtpd2ps xmm0, xmm1
        cmpltsd xmm0, xmm1
        cmpps xmm0, [rdi], 4
        shufps xmm0, xmm1, 0x44
        shufpd xmm0, xmm1, 1
        unpcklps xmm0, xmm1
        unpckhpd xmm0, xmm1
        movmskps eax, xmm0
        pxor xmm0, xmm0
        paddd xmm0, xmm1
        paddq xmm0, [rdi]
        psubq xmm0, xmm1
        pmuludq xmm0, xmm1
        pcmpeqb xmm0, [rdi]
        pcmpgtd xmm0, xmm1
        pand xmm0, xmm1
        por xmm0, xmm1
        pandn xmm0, xmm1
        punpcklqdq xmm0, xmm1
        punpckhqdq xmm0, xmm1
        punpcklbw xmm0, xmm1
        packuswb xmm0, xmm1
        pshufd xmm0, xmm1, 0x4e
        pshuflw xmm0, xmm1, 0x1b
        pshufhw xmm0, [rdi], 0x1b
        psrldq xmm0, 8
        pslldq xmm0, 4
        psrlq xmm0, 32
        psllw xmm0, xmm1
        psrad xmm1, 2
        pmovmskb eax, xmm0
        pinsrw xmm0, eax, 3
        pextrw eax, xmm0, 3
        pminub xmm0, xmm1
        pavgb xmm0, xmm1
        movntdq [rdi], xmm0
        movnti [rdi], rax
        maskmovdqu xmm0, xmm1
        lfence
        mfence
        sfence
        ldmxcsr [rsp-4]
        stmxcsr [rsp-4]
        fxsave [rdi]
        prefetcht0 [rdi+0x40]
        # SSE3 and later, measured
        movddup xmm0, xmm1
        haddps xmm0, xmm1
        lddqu xmm0, [rdi]
        pshufb xmm0, xmm1
        pshufb xmm0, [rip+0x10]
        palignr xmm0, xmm1, 4
        pextrd eax, xmm0, 1
        pinsrq xmm0, rax, 1
        roundsd xmm0, xmm1, 4
        ptest xmm0, xmm1
        pcmpistri xmm0, [rip+0x20], 0x1a
        # VEX and EVEX, measured
        vzeroupper
        vmovdqu ymm0, [rdi]
        vmovdqa ymm1, [rip+0x100]
        vpxor ymm0, ymm0, ymm0
        vpcmpeqb ymm1, ymm0, [rdi+0x20]
        vpmovmskb eax, ymm1
        vpbroadcastb ymm0, xmm0
        vpshufd ymm0, ymm1, 0x1b
        vpalignr ymm0, ymm1, ymm2, 4
        vextracti128 xmm0, ymm1, 1
        vfmadd231sd xmm0, xmm1, xmm2
        andn rax, rbx, rcx
        shlx rax, rbx, rcx
        vmovdqu64 zmm0, [rdi]
        vmovdqu8 zmm16, [rdi+0x40]
        vpcmpeqb k1, zmm0, [rdi+0x80]
        vpternlogd zmm0, zmm1, zmm2, 0x96
        # x87 and MMX in 64-bit code
        fld qword ptr [rsp]
        fstp tbyte ptr [rdi]
        faddp st(1), st
        fnstcw [rsp-2]
        movq mm0, [rdi]
        paddb mm0, mm1
        emms
