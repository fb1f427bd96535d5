# 32-bit instruction forms for the length comparison with objdump.
        .intel_syntax noprefix
        .text
forms32:
        push ebp
        mov ebp, esp
        sub esp, 0x40
        push 0x12345678
        push -1
        pushad
        popad
        pushfd
        popfd
        pushw 5
        mov eax, [ebp+8]
        mov eax, [ebp-0x200]
        mov eax, [esp+ecx*4+0x10]
        mov eax, [ecx*8+0x401000]
        mov eax, ds:0x401000
        mov al, ds:0x401000
        mov ds:0x401000, eax
        mov ax, fs:[eax]
        mov word ptr [eax], 0x1234
        mov byte ptr [ebx+esi], 7
        mov dword ptr [esp+4], 0x11223344
        lea esi, [esi+eiz*1+0]
        movzx eax, byte ptr [ebp+8]
        movsx eax, word ptr [ebp+8]
        movzx ax, bl
        add eax, 5
        add ax, 0x1234
        add al, 3
        add dword ptr [eax], 0x100
        add word ptr [eax], 0x100
        sub byte ptr [eax], 1
        and ecx, -16
        imul eax, ecx, 100
        imul eax, [ebx], 3
        imul ecx
        idiv dword ptr [ebp-4]
        test eax, 0x10000
        test byte ptr [eax], 1
        test ax, 1
        not eax
        neg word ptr [ebx]
        shl eax, 4
        sar dword ptr [eax], cl
        rol ax, 1
        shld eax, edx, 3
        shrd eax, edx, cl
        bt eax, 5
        bts dword ptr [eax], ecx
        bsf eax, ecx
        bswap edx
        xchg eax, ecx
        xchg [eax], dl
        lock xadd [eax], ecx
        lock cmpxchg8b [esi]
        cmpxchg [eax], bl
        cmovz eax, [ebx]
        setnz al
        cdq
        cwd
        cwde
        cbw
        rep movsd
        rep movsb
        repne scasb
        movsw
        rep stosd
        lodsb
        cmpsd
        insb
        outsd
        in al, 0x60
        out dx, eax
        xlat
        jmp 1f
        jmp 2f
1:      jz 1b
        jnz 2f
        loop 1b
        jecxz 1b
        call 2f
        call eax
        call dword ptr [eax+4]
        call [0x401000]
        jmp [ebx*4+0x401000]
        call 0x10:0x12345678
        jmp 0x10:0x12345678
        call fword ptr [eax]
        .space 200, 0x90
2:      ret
        ret 8
        retf
        retf 4
        iret
        enter 16, 0
        leave
        int3
        int 0x80
        into
        hlt
        cpuid
        rdtsc
        rdpmc
        rdmsr
        wrmsr
        ud2
        sysenter
        mov eax, cr0
        mov cr3, eax
        mov eax, dr7
        mov ds, ax
        mov ax, ss
        lar eax, cx
        lsl eax, [eax]
        sldt ax
        lgdt [eax]
        invlpg [eax]
        clts
        wbinvd
        aam
        aad 10
        daa
        das
        aaa
        aas
        sahf
        lahf
        bound eax, [ebx]
        arpl [eax], cx
        les eax, [ebx]
        lds eax, [ebx]
        lss esp, [ebx]
        push es
        pop ds
        push fs
        pop gs
        # x87
        fld dword ptr [ebp+8]
        fld qword ptr [ebp+8]
        fld tbyte ptr [ebp+8]
        fild word ptr [eax]
        fild dword ptr [eax]
        fild qword ptr [eax]
        fistp qword ptr [eax]
        fisttp dword ptr [eax]
        fstp st(3)
        fxch st(2)
        fadd st, st(1)
        fadd st(2), st
        faddp st(1), st
        fmulp st(3), st
        fsubrp st(1), st
        fdivp st(1), st
        fcom st(1)
        fcomp dword ptr [eax]
        fcompp
        fucompp
        fucomi st, st(1)
        fcomip st, st(2)
        fcmovb st, st(1)
        fchs
        fabs
        fld1
        fldz
        fldpi
        fsqrt
        fsin
        fcos
        fprem
        fscale
        frndint
        fnstsw ax
        fnstcw [esp]
        fldcw [esp]
        fnstenv [eax]
        fldenv [eax]
        fnsave [eax]
        frstor [eax]
        fbld [eax]
        fbstp [eax]
        ffree st(1)
        fnclex
        fninit
        fwait
        # MMX and its integer additions
        movd mm0, eax
        movd [eax], mm1
        movq mm0, [eax]
        movq [eax+8], mm7
        paddb mm0, mm1
        paddusw mm2, [eax]
        pxor mm0, mm0
        pcmpeqb mm1, mm2
        punpcklbw mm0, [ebx]
        packuswb mm0, mm1
        psrlw mm1, 3
        psrad mm2, 5
        psllq mm3, 63
        pmaddwd mm0, mm1
        pavgb mm0, mm1
        pminub mm0, [eax]
        pmaxsw mm0, mm1
        pmulhuw mm0, mm1
        psadbw mm0, mm1
        pshufw mm0, mm1, 0x1b
        pshufw mm0, [eax], 0x1b
        movntq [eax], mm0
        pinsrw mm0, eax, 2
        pextrw eax, mm0, 2
        pmovmskb eax, mm0
        maskmovq mm0, mm1
        emms
        # 3DNow!
        femms
        pfadd mm0, mm1
        pfmul mm0, [eax]
        pfrcp mm1, mm2
        pi2fd mm0, [ebx+8]
        pavgusb mm0, mm1
        prefetch [eax]
        prefetchw [eax+0x40]
        prefetchnta [eax]
        prefetcht0 [eax]
        lfence
        mfence
        sfence
        clflush [eax]
        fxsave [eax]
        # SSE forms, not named in 32-bit code but measured
        movaps xmm0, [eax]
        movss xmm1, dword ptr [eax+4]
        addsd xmm0, xmm1
        cmpps xmm0, xmm1, 2
        shufps xmm0, [eax], 0x44
        pshufd xmm0, xmm1, 0x4e
        paddd xmm0, xmm1
        pshufb xmm0, xmm1
        palignr xmm0, xmm1, 4
        ldmxcsr [esp]
        # prefixes
        lock inc dword ptr [eax]
        cs nop
        data16 nop
        nop
        nop word ptr [eax+eax+0]
        nop dword ptr [eax+0]
        addr16 mov eax, [bx+si]
