import { svelte } from "@sveltejs/vite-plugin-svelte";
import { resolve } from "node:path";
import { defineConfig } from "vite";

const root = import.meta.dirname;

export default defineConfig({
  root,
  base: "/",
  plugins: [svelte()],
  // VELIX_TEST_HOOKS=1 builds the pages of the test build, with their measuring
  // hook; without it the hook's code is left out.
  define: { __VELIX_TEST_HOOKS__: JSON.stringify(process.env.VELIX_TEST_HOOKS === "1") },
  build: {
    outDir: process.env.VELIX_WEB_OUT ?? resolve(root, "dist"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      input: {
        index: resolve(root, "index.html"),
        overlay: resolve(root, "overlay.html"),
      },
    },
  },
  test: {
    include: ["shared/**/*.test.ts", "overlay/**/*.test.ts", "settings/**/*.test.ts"],
    environment: "node",
    // Table tests over the whole catalogue take seconds on a loaded two-core machine;
    // the default 5 s limit would make them fail by load, not by fault.
    testTimeout: 60_000,
  },
});
