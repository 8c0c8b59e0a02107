function labels = condition_legend(pred, groups)
% The legend text of each display condition in GROUPS (from
% CONDITION_GROUPS): the experiment's words, with the display's layout
% added where two displays would read alike, and the experimental
% condition after a comma where the trials have one.
labels = cell(1, numel(groups));
displays = cell(1, numel(groups));
conditions = cell(1, numel(groups));
for i = 1:numel(groups)
    first = pred(groups{i}(1));
    labels{i} = condition_label(first.display, first.masked);
    displays{i} = first.display;
    conditions{i} = '';
    if isfield(first, 'condition')
        conditions{i} = char(first.condition);
    end
end
words = labels;
for i = 1:numel(groups)
    % Two layouts that read alike (within one experimental condition).
    alike = strcmp(words, words{i}) & ~strcmp(displays, displays{i});
    if any(alike)
        labels{i} = sprintf('%s (%s)', words{i}, displays{i});
    end
    if ~isempty(conditions{i})
        labels{i} = sprintf('%s, %s', labels{i}, conditions{i});
    end
end
end
