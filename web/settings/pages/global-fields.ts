// The Global page's cards and their controls, in screen order. Every control
// edits one field of the global record.
import type { IconName } from "../controls/icons";
import type { GlobalConfig } from "../../shared/settings";

type NumberField = {
  [K in keyof GlobalConfig]: GlobalConfig[K] extends number ? K : never;
}[keyof GlobalConfig];
type BooleanField = {
  [K in keyof GlobalConfig]: GlobalConfig[K] extends boolean ? K : never;
}[keyof GlobalConfig];

export type GlobalControl =
  | {
      kind: "slider";
      label: string;
      field: NumberField;
      min: number;
      max: number;
      step: number;
      suffix?: string;
      // Shown only while this switch is on.
      when?: BooleanField;
    }
  | { kind: "switch"; label: string; field: BooleanField; description: string }
  | {
      kind: "select";
      label: string;
      field: "performanceMode";
      options: readonly { value: string; label: string }[];
    };

export interface GlobalCard {
  title: string;
  icon: IconName;
  columns: 1 | 2;
  controls: readonly GlobalControl[];
}

export const APPEARANCE: GlobalCard = {
  title: "Appearance",
  icon: "palette",
  columns: 2,
  controls: [
    { kind: "slider", label: "Master Opacity", field: "masterOpacity", min: 0, max: 1, step: 0.05 },
    { kind: "slider", label: "Master Scale", field: "masterScale", min: 0.5, max: 2, step: 0.1 },
    {
      kind: "slider",
      label: "Global Hue Shift",
      field: "globalHueShift",
      min: 0,
      max: 360,
      step: 1,
      suffix: "°",
    },
  ],
};

export const ENVIRONMENT: GlobalCard = {
  title: "Environment",
  icon: "wind",
  columns: 2,
  controls: [
    { kind: "slider", label: "Global Wind X", field: "globalWindX", min: -100, max: 100, step: 1 },
    { kind: "slider", label: "Global Wind Y", field: "globalWindY", min: -100, max: 100, step: 1 },
  ],
};

export const PERFORMANCE: GlobalCard = {
  title: "Performance",
  icon: "zap",
  columns: 1,
  controls: [
    {
      kind: "select",
      label: "Performance Mode",
      field: "performanceMode",
      options: [
        { value: "auto", label: "Auto (Adaptive)" },
        { value: "quality", label: "Quality (Full)" },
        { value: "balanced", label: "Balanced (70%)" },
        { value: "performance", label: "Performance (40%)" },
      ],
    },
  ],
};

export const IDLE: GlobalCard = {
  title: "Idle Behavior",
  icon: "moon",
  columns: 1,
  controls: [
    {
      kind: "switch",
      label: "Auto-Dim When Idle",
      field: "autoDim",
      description: "Dim overlay when cursor is idle",
    },
    {
      kind: "slider",
      label: "Dim Delay",
      field: "autoDimDelay",
      min: 3,
      max: 60,
      step: 1,
      suffix: "s",
      when: "autoDim",
    },
    {
      kind: "slider",
      label: "Dimmed Opacity",
      field: "autoDimOpacity",
      min: 0,
      max: 1,
      step: 0.05,
      when: "autoDim",
    },
  ],
};

export const AUTO_SWAP: GlobalCard = {
  title: "Auto-Swap",
  icon: "shuffle",
  columns: 1,
  controls: [
    {
      kind: "switch",
      label: "Random Bundle Swapping",
      field: "autoSwapBundles",
      description: "Randomly switch to another bundle with the same trail count",
    },
    {
      kind: "slider",
      label: "Swap Interval",
      field: "autoSwapInterval",
      min: 30,
      max: 3600,
      step: 15,
      suffix: "s",
      when: "autoSwapBundles",
    },
  ],
};
